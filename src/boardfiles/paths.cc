#include "boardfiles/paths.h"

#include <cstring>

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
    if (std::strncmp(entry, wanted, n) == 0 && entry[n] == '=') {
      return std::string_view(entry + n + 1);
    }
  }
  return std::string_view();
}

namespace {

bool IsExistingFile(const HostPath& candidate, HostPath* found, SearchRefusal* refusal) {
  found->Clear();
  HostResult r;
  EntryKind kind = EntryKind::Missing;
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
    return false;
  }
  if (kind != EntryKind::File) return false;
  found->size = std::strlen(found->text);
  return true;
}

}  // namespace

bool FindOnPath(std::string_view name, std::string_view dir_list, HostPath* found,
                SearchRefusal* refusal) {
  static HostPath candidate;
  refusal->result = HostOk();
  refusal->candidate.Clear();
  candidate.Clear();
  candidate.Add(name);
  if (IsExistingFile(candidate, found, refusal)) return true;
  while (!dir_list.empty() && refusal->result.number != kBreakRequested) {
    size_t colon = dir_list.find(':');
    std::string_view entry = dir_list.substr(0, colon);
    dir_list = colon == std::string_view::npos ? std::string_view() : dir_list.substr(colon + 1);
    // An empty entry is the current directory, as the shells read it.
    candidate.Clear();
    if (!entry.empty()) {
      candidate.Add(entry);
      if (entry.back() != '/') candidate.Add("/");
    }
    candidate.Add(name);
    if (IsExistingFile(candidate, found, refusal)) return true;
  }
  found->Clear();
  return false;
}

HostResult FullName(std::string_view name, HostPath* full) {
  static HostPath given;
  given.Clear();
  given.Add(name);
  full->Clear();
  if (given.too_long) return HostResult{3, "File name too long"};
  HostResult r = TheHost().FullName(given.text, full->text, sizeof full->text);
  if (r.ok()) full->size = std::strlen(full->text);
  return r;
}

bool ExpandPath(std::string_view name, std::string_view current_dir, HostPath* full) {
  static HostPath raw;
  raw.Clear();
  if (name.empty() || name.front() != '/') {
    raw.Add(current_dir);
    raw.Add("/");
  }
  raw.Add(name);
  if (raw.too_long) return false;

  // Components are copied one by one; ".." takes back the last one copied.
  full->Clear();
  std::string_view rest = raw.view();
  bool final_slash = rest.back() == '/';
  while (!rest.empty()) {
    size_t slash = rest.find('/');
    std::string_view part = rest.substr(0, slash);
    rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash + 1);
    if (part.empty() || part == ".") continue;
    if (part == "..") {
      while (full->size > 0 && full->text[full->size - 1] != '/') --full->size;
      if (full->size > 0) --full->size;
      full->text[full->size] = 0;
      continue;
    }
    full->Add("/");
    full->Add(part);
  }
  if (full->size == 0 || final_slash) full->Add("/");
  return !full->too_long;
}

}  // namespace nextlogon
