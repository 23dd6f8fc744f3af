#include "boardfiles/paths.h"

#include <cstring>

#include "boardfiles/path_rules.h"
#include "support/text.h"

namespace nextlogon {

void HostPath::Clear() {
  size = 0;
  too_long = false;
  text[0] = 0;
}

void HostPath::Add(std::string_view part) {
  if (too_long || part.size() >= sizeof text - size) {
    too_long = true;
    return;
  }
  if (part.empty()) return;  // an empty view may hold no pointer at all
  std::memcpy(text + size, part.data(), part.size());
  size += part.size();
  text[size] = 0;
}

std::string_view GetEnvValue(std::string_view name) {
  char wanted[31];
  size_t n = name.size() < sizeof wanted ? name.size() : sizeof wanted;
  for (size_t i = 0; i < n; ++i) wanted[i] = UpperLetter(name[i]);
  char** envp = g_runtime.command_line.envp;
  for (size_t e = 0; envp != nullptr && envp[e] != nullptr; ++e) {
    const char* entry = envp[e];
    const char* equals = std::strchr(entry, '=');
    if (equals != nullptr &&
        EnvNameIs(DoorPathStyle(), std::string_view(entry, static_cast<size_t>(equals - entry)),
                  std::string_view(wanted, n))) {
      return std::string_view(equals + 1);
    }
  }
  return std::string_view();
}

namespace {

bool g_style_chosen = false;
PathStyle g_style = PathStyle::Posix;

bool IsExistingFile(const HostPath& candidate, HostPath* found) {
  if (candidate.too_long) return false;
  found->Clear();
  EntryKind kind = EntryKind::Missing;
  // A candidate that cannot be looked at (a drive not ready) counts as missing.
  if (!TheHost().Lookup(candidate.text, &kind, found->text, sizeof found->text).ok() ||
      kind != EntryKind::File) {
    found->Clear();
    return false;
  }
  found->size = std::strlen(found->text);
  return true;
}

}  // namespace

PathStyle DoorPathStyle() { return g_style_chosen ? g_style : PlatformPathStyle(); }

void UsePathStyle(PathStyle style) {
  g_style = style;
  g_style_chosen = true;
}

bool FindOnPath(std::string_view name, std::string_view dir_list, HostPath* found) {
  static HostPath candidate;
  const PathStyle style = DoorPathStyle();
  candidate.Clear();
  candidate.Add(name);
  if (IsExistingFile(candidate, found)) return true;
  std::string_view entry;
  while (NextPathEntry(style, &dir_list, &entry)) {
    PathCandidate(style, entry, name, &candidate);
    if (IsExistingFile(candidate, found)) return true;
  }
  found->Clear();
  return false;
}

bool ExpandPath(std::string_view name, HostPath* full) {
  static HostPath current;
  static HostPath other_drive;
  const PathStyle style = DoorPathStyle();
  current.Clear();
  if (!TheHost().CurrentDirectory(current.text, sizeof current.text).ok()) return false;
  current.size = std::strlen(current.text);
  other_drive.Clear();
  if (char drive = OtherDriveNeeded(style, name, current.view())) {
    // Unknown, it is the drive's root, as for a drive never visited.
    if (TheHost().DriveDirectory(drive, other_drive.text, sizeof other_drive.text).ok()) {
      other_drive.size = std::strlen(other_drive.text);
    } else {
      other_drive.Clear();
    }
  }
  return ExpandName(style, name, current.view(), other_drive.view(), full);
}

}  // namespace nextlogon
