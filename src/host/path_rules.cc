/*
 * Turns host names into full, normalised ones and takes PATH lists apart, under POSIX or
 * drive-letter rules picked by the style argument. A full name takes up to three steps:
 * OtherDriveNeeded tells whether another drive's directory has to be asked for, JoinName puts the
 * pieces into one raw text, and ExpandName splits that text and copies its components behind the
 * root. HostPath carries the text between steps, and its too_long flag lets a run of Add calls be
 * checked once at the end.
 */
#include "host/path_rules.h"

#include <cstring>

#include "host/ascii.h"

namespace nextlogon {

void HostPath::Clear() {
  size = 0;
  too_long = false;
  text[0] = 0;
}

void HostPath::Add(std::string_view part) {
  // size stays below sizeof text, so the subtraction cannot wrap, and >= keeps a byte for the
  // closing NUL. Once a part is refused, later ones are too, even if they would fit, until Clear.
  if (too_long || part.size() >= sizeof text - size) {
    too_long = true;
    return;
  }
  if (part.empty()) return;  // an empty view may hold no pointer at all
  std::memcpy(text + size, part.data(), part.size());
  size += part.size();
  text[size] = 0;
}

namespace {

// ASCII only: names are bytes, not text in any one code page.

bool IsLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

bool HasDrive(std::string_view s) { return s.size() >= 2 && IsLetter(s[0]) && s[1] == ':'; }

// Only the name's letter is upper-cased here: `drive` must be upper case already.
bool OnDrive(std::string_view s, char drive) { return HasDrive(s) && UpperAscii(s[0]) == drive; }

// The part of an absolute name that ".." cannot take away: "C:", or
// "\\SERVER\SHARE" for a name on the network; none on POSIX.
size_t RootLength(PathStyle style, std::string_view s) {
  if (style == PathStyle::kPosix) return 0;
  if (HasDrive(s)) return 2;
  if (s.size() < 2 || !IsPathSeparator(style, s[0]) || !IsPathSeparator(style, s[1])) return 0;
  size_t i = 2;
  for (int part = 0; part < 2; ++part) {
    // The first pass returned if the name ended at the server, so a separator stands here.
    // "\\SERVER\SHARE\X" stops at 8, then at 14, the root's length.
    if (part == 1) ++i;  // the separator between server and share
    while (i < s.size() && !IsPathSeparator(style, s[i])) ++i;
    if (i >= s.size()) return s.size();
  }
  return i;
}

// The name as one text before its components are resolved.
void JoinName(PathStyle style, std::string_view name, std::string_view current,
              std::string_view other_drive, HostPath* raw) {
  raw->Clear();
  if (style == PathStyle::kPosix) {
    if (name.empty() || name.front() != '/') {
      raw->Add(current);
      raw->Add("/");
    }
    raw->Add(name);
    return;
  }
  if (HasDrive(name)) {
    char drive = UpperAscii(name[0]);
    std::string_view rest = name.substr(2);
    if (!rest.empty() && !IsPathSeparator(style, rest.front())) {
      // "D:DATA" with D: at "D:\WORK" becomes "D:\WORK\DATA"; with an empty other_drive it falls
      // through to "D:\DATA". Doubled separators do no harm, as ExpandName skips empty components.
      std::string_view base = OnDrive(current, drive) ? current : other_drive;
      if (OnDrive(base, drive)) {
        raw->Add(base);
        raw->Add("\\");
        raw->Add(rest);
        return;
      }
    }
    // At the drive's root: named so, a bare "C:", or a drive whose own
    // current directory is not known.
    raw->Add(std::string_view(&drive, 1));
    raw->Add(":\\");
    raw->Add(rest);
    return;
  }
  if (RootLength(style, name) > 0) {
    raw->Add(name);  // "\\SERVER\SHARE\..."
  } else if (!name.empty() && IsPathSeparator(style, name.front())) {
    // "\X" keeps only the current root: "C:\A" gives "C:\X", and a current directory on a share
    // gives that share's root.
    raw->Add(current.substr(0, RootLength(style, current)));
    raw->Add(name);
  } else {
    raw->Add(current);
    raw->Add("\\");
    raw->Add(name);
  }
}

}  // namespace

bool IsPathSeparator(PathStyle style, char c) {
  return c == '/' || (style == PathStyle::kDriveLetter && c == '\\');
}

char NameSeparator(PathStyle style) { return style == PathStyle::kPosix ? '/' : '\\'; }

std::string_view BaseName(PathStyle style, std::string_view path) {
  size_t end = path.size();
  while (end > 0 && !IsPathSeparator(style, path[end - 1])) --end;
  return path.substr(end);
}

bool NextPathEntry(PathStyle style, std::string_view* list, std::string_view* entry) {
  if (list->empty()) return false;
  size_t at = list->find(style == PathStyle::kPosix ? ':' : ';');
  *entry = list->substr(0, at);
  *list = at == std::string_view::npos ? std::string_view() : list->substr(at + 1);
  return true;
}

void PathCandidate(PathStyle style, std::string_view entry, std::string_view name, HostPath* out) {
  out->Clear();
  out->Add(entry);
  // A bare "C:" also takes no separator: adding one would turn a name relative to that drive's
  // current directory into one at its root.
  bool ends_open = !entry.empty() && (IsPathSeparator(style, entry.back()) ||
                                      (style == PathStyle::kDriveLetter && entry.back() == ':'));
  // An empty entry: the current directory ("" + name) on POSIX, the
  // current drive's root ("\" + name) with drive letters.
  if (!ends_open && !(style == PathStyle::kPosix && entry.empty())) {
    const char separator = NameSeparator(style);
    out->Add(std::string_view(&separator, 1));
  }
  out->Add(name);
}

char OtherDriveNeeded(PathStyle style, std::string_view name, std::string_view current) {
  if (style != PathStyle::kDriveLetter || !HasDrive(name)) return 0;
  if (name.size() == 2 || IsPathSeparator(style, name[2])) return 0;
  char drive = UpperAscii(name[0]);
  return OnDrive(current, drive) ? 0 : drive;
}

bool ExpandName(PathStyle style, std::string_view name, std::string_view current,
                std::string_view other_drive, HostPath* full) {
  HostPath raw;
  JoinName(style, name, current, other_drive, &raw);
  if (raw.too_long) return false;
  const char separator = NameSeparator(style);
  std::string_view rest = raw.view();
  size_t root = RootLength(style, rest);

  // Components are copied one by one; ".." takes back the last one copied.
  full->Clear();
  full->Add(rest.substr(0, root));
  rest.remove_prefix(root);
  // Noted now, because the loop below uses up `rest`.
  bool final_separator = !rest.empty() && IsPathSeparator(style, rest.back());
  while (!rest.empty()) {
    size_t end = 0;
    while (end < rest.size() && !IsPathSeparator(style, rest[end])) ++end;
    std::string_view part = rest.substr(0, end);
    rest.remove_prefix(end < rest.size() ? end + 1 : end);
    if (part.empty() || part == ".") continue;
    // With "C:\A\..\B" the root is 2 long: ".." cuts "C:\A" to "C:\", then drops the separator,
    // and "\B" follows. At the root neither step moves.
    if (part == "..") {
      while (full->size > root && full->text[full->size - 1] != separator) --full->size;
      if (full->size > root) --full->size;
      full->text[full->size] = 0;
      continue;
    }
    full->Add(std::string_view(&separator, 1));
    full->Add(part);
  }
  // A bare root gets its separator back, so "C:\A\.." ends as "C:\". One test for both cases keeps
  // "C:\" from getting two.
  if (full->size == root || final_separator) full->Add(std::string_view(&separator, 1));
  if (full->too_long) return false;
  if (style == PathStyle::kDriveLetter) {
    // Runs over the root as well, which was copied as typed and may hold "/" or small letters.
    for (size_t i = 0; i < full->size; ++i) {
      full->text[i] = full->text[i] == '/' ? '\\' : UpperAscii(full->text[i]);
    }
  }
  return true;
}

bool TextualFullName(PathStyle style, const char* name, std::string_view current, Host& host,
                     HostPath* full) {
  HostPath other_drive;
  other_drive.Clear();
  if (char drive = OtherDriveNeeded(style, name, current)) {
    if (host.DriveDirectory(drive, other_drive.text, sizeof other_drive.text).ok()) {
      // The host wrote straight into the buffer, past Add, so the size has to be set by hand.
      other_drive.size = std::strlen(other_drive.text);
    } else {
      other_drive.Clear();
    }
  }
  return ExpandName(style, name, current, other_drive.view(), full);
}

bool EnvNameIs(PathStyle style, std::string_view entry_name, std::string_view wanted) {
  if (style == PathStyle::kPosix) return entry_name == wanted;
  if (entry_name.size() != wanted.size()) return false;
  for (size_t i = 0; i < wanted.size(); ++i) {
    // Only the entry's side is upper-cased: a `wanted` with small letters would never match.
    if (UpperAscii(entry_name[i]) != wanted[i]) return false;
  }
  return true;
}

}  // namespace nextlogon
