#include "boardfiles/paths.h"

#include <cstring>

#include "host/path_rules.h"

namespace nextlogon {

namespace {

bool g_style_chosen = false;
PathStyle g_style = PathStyle::kPosix;

bool IsExistingFile(const HostPath& candidate, HostPath* found, SearchRefusal* refusal) {
  found->Clear();
  HostResult r;
  EntryKind kind = EntryKind::kMissing;
  if (candidate.too_long) {
    r = HostResult{3, "File name too long"};
  } else {
    r = TheHost().Lookup(candidate.text, &kind, found->text, sizeof found->text);
  }
  if (!r.ok()) {
    if (refusal->result.ok()) {
      refusal->result = r;
      refusal->candidate.Clear();
      refusal->candidate.Add(candidate.view());
    }
    found->Clear();
    return false;
  }
  if (kind != EntryKind::kFile) return false;
  found->size = std::strlen(found->text);
  return true;
}

}  // namespace

PathStyle DoorPathStyle() { return g_style_chosen ? g_style : PlatformPathStyle(); }

void UsePathStyle(PathStyle style) {
  g_style = style;
  g_style_chosen = true;
}

bool FindOnPath(std::string_view name, std::string_view dir_list, HostPath* found,
                SearchRefusal* refusal, int* place) {
  HostPath candidate;
  const PathStyle style = DoorPathStyle();
  *place = 0;
  refusal->result = HostOk();
  refusal->candidate.Clear();
  candidate.Clear();
  candidate.Add(name);
  if (IsExistingFile(candidate, found, refusal)) return true;
  std::string_view entry;
  while (refusal->result.number != kBreakRequested && NextPathEntry(style, &dir_list, &entry)) {
    ++*place;
    PathCandidate(style, entry, name, &candidate);
    if (IsExistingFile(candidate, found, refusal)) return true;
  }
  found->Clear();
  return false;
}

HostResult FullName(std::string_view name, HostPath* full) {
  HostPath given;
  given.Clear();
  given.Add(name);
  full->Clear();
  if (given.too_long) return HostResult{3, "File name too long"};
  HostResult r = TheHost().FullName(given.text, full->text, sizeof full->text);
  if (r.ok()) full->size = std::strlen(full->text);
  return r;
}

bool ExpandPath(std::string_view name, std::string_view current_dir, HostPath* full,
                std::string_view other_drive) {
  return ExpandName(DoorPathStyle(), name, current_dir, other_drive, full);
}

}  // namespace nextlogon
