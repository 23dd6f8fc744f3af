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

// A candidate that the system refused to examine counts as missing (as a
// drive that is not ready does), and the search goes on; the first such
// refusal is kept so that the sysop can be told.
struct SearchRefusal {
  HostResult result;
  HostPath candidate;
};

// Where `name` is found: itself (relative to the current directory) when it
// names an existing regular file, otherwise in the first directory of
// `dir_list` (separated by ":") that holds it. False when it is found
// nowhere, or at once when a break came.
bool FindOnPath(std::string_view name, std::string_view dir_list, HostPath* found,
                SearchRefusal* refusal);

// The name under which the platform opens `name`, absolute, resolved by
// the platform's own rule; this is the name the sysop is shown.
HostResult FullName(std::string_view name, HostPath* full);

// The textual full form of a name: behind `current_dir` unless it starts at
// the root, with "." and ".." resolved as text (".." never climbs above
// "/"); a final "/" stays. Right where ".." is the system's own textual
// rule, wrong where a link may stand before a "..". False when the result
// does not fit.
bool ExpandPath(std::string_view name, std::string_view current_dir, HostPath* full);

}  // namespace nextlogon
