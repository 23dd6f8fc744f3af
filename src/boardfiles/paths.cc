#include "boardfiles/paths.h"

#include <cstring>

#include "host/errors.h"
#include "host/path_rules.h"

namespace nextlogon {

namespace {

bool IsExistingFile(Host& host, const HostPath& candidate, HostPath* found,
                    SearchRefusal* refusal) {
  found->Clear();
  HostResult r;
  EntryKind kind = EntryKind::kMissing;
  if (candidate.too_long) {
    r = HostError(kPathNotFound, "File name too long");
  } else {
    r = host.Lookup(candidate.text, &kind, found->text, sizeof found->text);
  }
  if (!r.ok()) {
    // A stop ends the search, whatever was refused before it.
    if (refusal->result.ok() || r.stopped()) {
      refusal->result = r;
      refusal->candidate.Clear();
      refusal->candidate.Add(candidate.view());
    }
    found->Clear();
    return false;
  }
  // A link to nothing ends the search as a file does: it says where the
  // file is meant to be, and its open tells the sysop what is missing.
  if (kind != EntryKind::kFile && kind != EntryKind::kDanglingLink) return false;
  found->size = std::strlen(found->text);
  return true;
}

}  // namespace

bool FindOnPath(Host& host, std::string_view name, std::string_view dir_list, HostPath* found,
                SearchRefusal* refusal, int* place) {
  HostPath candidate;
  const PathStyle style = host.PathStyleInUse();
  *place = 0;
  refusal->result = HostOk();
  refusal->candidate.Clear();
  candidate.Clear();
  candidate.Add(name);
  if (IsExistingFile(host, candidate, found, refusal)) return true;
  std::string_view entry;
  while (!refusal->result.stopped() && NextPathEntry(style, &dir_list, &entry)) {
    ++*place;
    PathCandidate(style, entry, name, &candidate);
    if (IsExistingFile(host, candidate, found, refusal)) return true;
  }
  found->Clear();
  return false;
}

HostResult FullName(Host& host, std::string_view name, HostPath* full) {
  HostPath given;
  given.Clear();
  given.Add(name);
  full->Clear();
  if (given.too_long) return HostError(kPathNotFound, "File name too long");
  HostResult r = host.FullName(given.text, full->text, sizeof full->text);
  if (r.ok()) full->size = std::strlen(full->text);
  return r;
}

}  // namespace nextlogon
