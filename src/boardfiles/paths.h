// Finding the board's files on this host: the PATH search and full names.
#pragma once

#include <cstddef>
#include <string_view>

#include "host/path_rules.h"
#include "support/runtime.h"

namespace nextlogon {

// The form of names the door uses: the platform's, unless a test says
// otherwise (the fake platform plays either).
PathStyle DoorPathStyle();
void UsePathStyle(PathStyle style);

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
// False when it is found nowhere, or at once when a break came. `place`
// tells where: 0 for the name itself, else the directory's place in
// `dir_list`, counted from 1.
bool FindOnPath(std::string_view name, std::string_view dir_list, HostPath* found,
                SearchRefusal* refusal, int* place);

// The name under which the platform opens `name`, absolute, resolved by
// the platform's own rule; this is the name the sysop is shown.
HostResult FullName(std::string_view name, HostPath* full);

// The textual full form of a name by the door's rules for names
// (ExpandName in path_rules.h): behind `current_dir` unless it starts at a
// root, "." and ".." resolved as text; `other_drive` is the current
// directory of a drive the name is relative to, where names carry drive
// letters. Right where ".." is the system's own textual rule, wrong where a
// link may stand before a "..". False when the result does not fit.
bool ExpandPath(std::string_view name, std::string_view current_dir, HostPath* full,
                std::string_view other_drive = {});

}  // namespace nextlogon
