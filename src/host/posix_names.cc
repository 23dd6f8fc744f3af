#include "host/posix_names.h"

#include <dirent.h>
#include <errno.h>
#include <limits.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include "host/posix_errors.h"

namespace nextlogon {
namespace {

bool AsciiSameLetters(const char* a, const char* b) {
  for (;; ++a, ++b) {
    unsigned char x = static_cast<unsigned char>(*a);
    unsigned char y = static_cast<unsigned char>(*b);
    if (x >= 'a' && x <= 'z') x = static_cast<unsigned char>(x - 32);
    if (y >= 'a' && y <= 'z') y = static_cast<unsigned char>(y - 32);
    if (x != y) return false;
    if (x == 0) return true;
  }
}

EntryKind KindOf(mode_t mode) {
  if (S_ISREG(mode)) return EntryKind::kFile;
  return S_ISDIR(mode) ? EntryKind::kDirectory : EntryKind::kOther;
}

// "Not there" is an answer; anything else means the system would not tell.
bool IsMissing(int error) { return error == ENOENT || error == ENOTDIR; }

// `path` split at its last "/": the directory part (with its "/") and the
// last component.
size_t DirectoryLength(const char* path) {
  const char* slash = strrchr(path, '/');
  return slash ? static_cast<size_t>(slash - path) + 1 : 0;
}

bool Join(char* out, size_t capacity, const char* dir, size_t dir_length, const char* name) {
  size_t name_length = strlen(name);
  if (dir_length + name_length >= capacity) return false;
  memmove(out, dir, dir_length);
  memcpy(out + dir_length, name, name_length + 1);
  return true;
}

// The first entry of `dir` in byte order that equals `base` but for ASCII
// case and is a regular file after following links; "" when none is.
// Returns 0 or the errno of listing the directory.
int FindCaseForm(const char* dir, size_t dir_length, const char* base, char* best,
                 size_t best_capacity) {
  char listed[PATH_MAX];
  char entry_path[PATH_MAX];
  best[0] = 0;
  if (dir_length >= sizeof listed) return ENAMETOOLONG;
  memcpy(listed, dir, dir_length);
  listed[dir_length] = 0;
  DIR* d = opendir(dir_length ? listed : ".");
  if (!d) return errno;
  for (;;) {
    errno = 0;
    struct dirent* entry = readdir(d);
    if (entry == nullptr) break;
    const char* name = entry->d_name;
    if (strcmp(name, base) == 0 || !AsciiSameLetters(name, base)) continue;
    if (best[0] != 0 && strcmp(name, best) >= 0) continue;
    struct stat st;
    if (!Join(entry_path, sizeof entry_path, listed, dir_length, name) ||
        stat(entry_path, &st) != 0 || !S_ISREG(st.st_mode)) {
      continue;  // not a file it could stand in for
    }
    size_t n = strlen(name);
    if (n < best_capacity) memcpy(best, name, n + 1);
  }
  int error = errno;
  closedir(d);
  return error;
}

}  // namespace

HostResult LookUpName(const char* path, EntryKind* kind, char* actual, size_t capacity) {
  *kind = EntryKind::kMissing;
  if (!Join(actual, capacity, path, 0, path)) return FromErrno(ENAMETOOLONG);
  struct stat st;
  bool exists = stat(path, &st) == 0;
  if (!exists && !IsMissing(errno)) return FromErrno(errno);
  if (exists) {
    *kind = KindOf(st.st_mode);
    if (*kind == EntryKind::kFile) return HostOk();
  }
  // A link under the exact name says where the file is meant to be,
  // whether or not it is there: no case form stands in for it.
  struct stat own;
  if (lstat(path, &own) == 0 && S_ISLNK(own.st_mode)) {
    if (!exists) *kind = EntryKind::kDanglingLink;
    return HostOk();
  }
  size_t dir_length = DirectoryLength(path);
  const char* base = path + dir_length;
  if (*base == 0) return HostOk();
  char best[NAME_MAX + 1];
  int error = FindCaseForm(path, dir_length, base, best, sizeof best);
  if (error != 0) {
    // The exact entry is known; that its directory cannot be listed
    // does not change what it is.
    return exists || IsMissing(error) ? HostOk() : FromErrno(error);
  }
  if (best[0] == 0) return HostOk();
  if (!Join(actual, capacity, path, dir_length, best)) return FromErrno(ENAMETOOLONG);
  *kind = EntryKind::kFile;
  return HostOk();
}

HostResult ResolveFullName(const char* path, char* out, size_t capacity) {
  char resolved[PATH_MAX + 1];  // room for a final "/"
  size_t dir_length = DirectoryLength(path);
  const char* base = path + dir_length;
  // A name ending in "/", "." or ".." is a directory: resolved whole.
  bool whole = *base == 0 || strcmp(base, ".") == 0 || strcmp(base, "..") == 0;
  if (whole) {
    if (realpath(path, resolved) == nullptr) return FromErrno(errno);
  } else if (dir_length == 0) {
    // A name in the current directory, as most board files are: what
    // realpath(".") finds is the current directory, and nothing else is
    // done there; a name too long for the buffer is too long for it too.
    if (getcwd(resolved, PATH_MAX) == nullptr) {
      return FromErrno(errno == ERANGE ? ENAMETOOLONG : errno);
    }
  } else {
    char dir[PATH_MAX];
    if (dir_length >= sizeof dir) return FromErrno(ENAMETOOLONG);
    memcpy(dir, path, dir_length);
    dir[dir_length] = 0;
    if (realpath(dir, resolved) == nullptr) return FromErrno(errno);
  }
  size_t length = strlen(resolved);
  if (!whole && resolved[length - 1] != '/') resolved[length++] = '/';
  resolved[length] = 0;
  if (!Join(out, capacity, resolved, length, whole ? "" : base)) {
    return FromErrno(ENAMETOOLONG);
  }
  // A link as the last component is shown as the file it leads to, since
  // that is what an open reaches; one that leads nowhere stays as named,
  // and the open's reason says where it points.
  struct stat own;
  if (!whole && lstat(out, &own) == 0 && S_ISLNK(own.st_mode) &&
      realpath(out, resolved) != nullptr) {
    size_t size = strlen(resolved);
    if (size >= capacity) return FromErrno(ENAMETOOLONG);
    memcpy(out, resolved, size + 1);
  }
  return HostOk();
}

HostResult CurrentDirectoryName(char* out, size_t capacity) {
  if (getcwd(out, capacity) == nullptr) return FromErrno(errno);
  return HostOk();
}

}  // namespace nextlogon
