// The sysop's console lines without what ties each to its call in a shared
// log (the local time before it, the record and the process after it), so
// that a test says what a line tells; door_ending_rules_test.cc checks the
// tags themselves.
#pragma once

#include <regex>
#include <string>

namespace nextlogon::testing {

inline std::string Untagged(const std::string& console) {
  static const std::regex kTime("(^|\n)[0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9]{2}:[0-9]{2}:[0-9]{2} ");
  static const std::regex kCall(" \\(record -?[0-9]+, process [0-9]+\\)(\n|$)");
  return std::regex_replace(std::regex_replace(console, kTime, "$1"), kCall, "$1");
}

}  // namespace nextlogon::testing
