// How names are written on the two kinds of platform the door runs on:
// the PATH list, a candidate in one of its directories, the full form of a
// name and the environment's names. Pure functions of their inputs (but
// for TextualFullName, which may ask the host one thing), so both forms are
// tested on every build; the build chooses the platform's.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "host/host.h"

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

bool IsPathSeparator(PathStyle style, char c);

// The separator the style writes between components ("/" or "\").
char NameSeparator(PathStyle style);

// The last component of `path`: what follows its last separator.
std::string_view BaseName(PathStyle style, std::string_view path);

// Takes the next entry off the front of a PATH value; false when none is
// left (a separator at the very end adds no entry).
bool NextPathEntry(PathStyle style, std::string_view* list, std::string_view* entry);

// Where `name` is looked for in PATH entry `entry`. An empty entry is the
// current directory on POSIX, the root of the current drive with drive
// letters.
void PathCandidate(PathStyle style, std::string_view entry, std::string_view name, HostPath* out);

// With drive letters, the drive a name is relative to when that drive is
// not the one `current` is on and the name does not start at its root
// ("D:DATA"): its own current directory is needed. 0 otherwise.
char OtherDriveNeeded(PathStyle style, std::string_view name, std::string_view current);

// The full form of `name`: behind `current` (the current directory,
// absolute) unless it starts at a root, "." and ".." resolved by the text
// alone (".." never climbs above the root), a final separator kept. With
// drive letters also: the current drive taken where none is named,
// `other_drive` (that drive's current directory, empty for its root) for a
// name relative to another drive, letters upper-cased, "\" throughout and a
// bare "C:" as "C:\". False when the result does not fit.
bool ExpandName(PathStyle style, std::string_view name, std::string_view current,
                std::string_view other_drive, HostPath* full);

// ExpandName of `name` behind `current`, with the other drive's current
// directory asked of `host` where the name needs it (unknown, that drive's
// root, as for a drive never visited): the full name where the platform
// gives none of its own. False when the result does not fit.
bool TextualFullName(PathStyle style, const char* name, std::string_view current, Host& host,
                     HostPath* full);

// Whether the environment entry's name is `wanted` (upper-cased already):
// names with drive letters are the same in any case ("Path" is PATH).
bool EnvNameIs(PathStyle style, std::string_view entry_name, std::string_view wanted);

}  // namespace nextlogon
