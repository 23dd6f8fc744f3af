// Finding the board's files on this host: environment values, the PATH
// search and full names.
#pragma once

#include <cstddef>
#include <string_view>

#include "support/runtime.h"

namespace nextlogon {

// A host file name, held at its full length up to the host's own limit.
struct HostPath {
  char text[kMaxPath];
  size_t size;
  bool too_long;

  std::string_view view() const { return std::string_view(text, size); }
  void Clear();
  void Add(std::string_view part);
};

// The value of an environment variable, at its full length; empty when the
// variable is not set. The name is upper-cased and cut to 31 characters.
std::string_view GetEnvValue(std::string_view name);

// Where `name` is found: itself (relative to the current directory) when it
// names an existing file, otherwise in the first directory of `dir_list`
// that holds it, by the platform's rules (path_rules.h). False when it is
// found nowhere.
bool FindOnPath(std::string_view name, std::string_view dir_list, HostPath* found);

// The full form of a name by the platform's rules (ExpandName in
// path_rules.h), from the current directory the platform tells. False when
// the result does not fit or the current directory cannot be told.
bool ExpandPath(std::string_view name, HostPath* full);

}  // namespace nextlogon
