// Finding the board's files on this host: the PATH search and full names.
#pragma once

#include <cstddef>
#include <string_view>

#include "host/path_rules.h"
#include "support/runtime.h"

namespace nextlogon {

// A candidate that the system refused to examine counts as missing (as a
// drive that is not ready does), and the search goes on; the first such
// refusal is kept so that the sysop can be told.
struct SearchRefusal {
  HostResult result;
  HostPath candidate;
};

// Where `name` is found: itself (relative to the current directory) when it
// names an existing regular file, otherwise in the first directory of
// `dir_list` that holds it, by the door's rules for names (path_rules.h).
// False when it is found nowhere, or at once when the platform reports a
// stop (then in `refusal`, whatever was refused before). `place`
// tells where: 0 for the name itself, else the directory's place in
// `dir_list`, counted from 1.
bool FindOnPath(Host& host, std::string_view name, std::string_view dir_list, HostPath* found,
                SearchRefusal* refusal, int* place);

// The name under which the platform opens `name`, absolute, resolved by
// the platform's own rule; this is the name the sysop is shown.
HostResult FullName(Host& host, std::string_view name, HostPath* full);

}  // namespace nextlogon
