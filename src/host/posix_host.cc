// The door on a POSIX system (Linux first).
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include "host/host.h"
#include "host/posix_errors.h"

namespace nextlogon {
namespace {

// A break is acted on where the run can act on it: at its next host call,
// or straight from the handler when the run is parked in a blocking call
// with nothing of its own pending (waiting for the caller, or the banner's
// pause), where a flag alone could be missed until the call returns.
enum Parked : int { kNotParked = 0, kParkedReading = 1, kParkedPausing = 2 };

volatile sig_atomic_t g_break = 0;
volatile sig_atomic_t g_parked = kNotParked;

struct termios g_saved_terminal;
volatile sig_atomic_t g_terminal_changed = 0;

void RestoreTerminal() {
  if (g_terminal_changed) {
    tcsetattr(STDIN_FILENO, TCSANOW, &g_saved_terminal);
    g_terminal_changed = 0;
  }
}

void OnBreak(int) {
  if (g_parked == kParkedReading) {
    RestoreTerminal();
    _exit(255);
  }
  if (g_parked == kParkedPausing) {
    static const char kEcho[] = "^C\r\n";
    ssize_t ignored = write(STDERR_FILENO, kEcho, sizeof kEcho - 1);
    (void)ignored;
    _exit(255);
  }
  g_break = 1;
}

HostResult FromErrno(int e) { return HostResult{ErrorNumberFromErrno(e), strerrordesc_np(e)}; }

// Once reported, a break is the run's to act on; what it then writes (what
// was pending, the echo) must not be refused by the same break.
HostResult BreakResult() {
  g_break = 0;
  return HostResult{kBreakRequested, "break"};
}

// A descriptor that the board left non-blocking must not turn "no data yet"
// into a failure.
bool WaitUntilReady(int fd, short events) {
  struct pollfd p = {fd, events, 0};
  for (;;) {
    int n = poll(&p, 1, -1);
    if (n >= 0) return true;
    if (errno != EINTR || g_break) return false;
  }
}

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
  if (S_ISREG(mode)) return EntryKind::File;
  return S_ISDIR(mode) ? EntryKind::Directory : EntryKind::Other;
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
  static char listed[PATH_MAX];
  static char entry_path[PATH_MAX];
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

class PosixHost final : public Host {
 public:
  void Start() {
    // A board may start the door with a standard descriptor closed; the
    // next file opened would then take its number and console text would
    // land in a board file.
    for (int fd = 0; fd <= 2; ++fd) {
      if (fcntl(fd, F_GETFD) == -1 && errno == EBADF) {
        int spare = open("/dev/null", O_RDWR);
        if (spare >= 0 && spare != fd) close(spare);  // lowest free number: fd
      }
    }
    struct sigaction sa;
    memset(&sa, 0, sizeof sa);
    sa.sa_handler = OnBreak;  // no SA_RESTART: blocking calls return EINTR
    sigemptyset(&sa.sa_mask);
    sigaction(SIGINT, &sa, nullptr);
    sigaction(SIGHUP, &sa, nullptr);
    sigaction(SIGTERM, &sa, nullptr);
    // A caller who hangs up makes the next write fail, which is reported.
    sa.sa_handler = SIG_IGN;
    sigaction(SIGPIPE, &sa, nullptr);
  }

  HostResult OpenStandard(StandardStream which, StreamInfo* info) override {
    if (g_break) return BreakResult();
    int fd = which == StandardStream::Input    ? STDIN_FILENO
             : which == StandardStream::Output ? STDOUT_FILENO
                                               : STDERR_FILENO;
    int flags = fcntl(fd, F_GETFL);
    if (flags == -1) return FromErrno(errno);
    int mode = flags & O_ACCMODE;
    bool reading = which == StandardStream::Input;
    if ((reading && mode == O_WRONLY) || (!reading && mode == O_RDONLY)) {
      return FromErrno(EBADF);
    }
    info->handle = fd;
    info->character_device = false;
    info->terminal = false;
    if (which == StandardStream::Output) {
      struct stat st;
      if (fstat(fd, &st) != 0) return FromErrno(errno);
      info->character_device = S_ISCHR(st.st_mode);
      return HostOk();
    }
    struct termios t;
    info->terminal = tcgetattr(fd, &t) == 0;
    info->character_device = info->terminal;
    if (which == StandardStream::Input && info->terminal && !g_terminal_changed) {
      // The line rules end a line at a carriage return only; a terminal
      // would turn Enter into a line feed and the caller could never answer.
      g_saved_terminal = t;
      t.c_iflag &= ~static_cast<tcflag_t>(ICRNL | INLCR | IGNCR);
      t.c_cc[VEOL] = '\r';
      // Echo Enter as the carriage return it now is, not as "^M".
      t.c_lflag &= ~static_cast<tcflag_t>(ECHOCTL);
      if (tcsetattr(fd, TCSANOW, &t) != 0) return FromErrno(errno);
      g_terminal_changed = 1;
    }
    return HostOk();
  }

  HostResult Open(const char* path, Access access, int* handle) override {
    if (g_break) return BreakResult();
    // Not blocking, so that a pipe under the file's name cannot hold the
    // door at its open; a regular file ignores the flag.
    int flags =
        (access == Access::ReadOnly ? O_RDONLY : O_RDWR) | O_CLOEXEC | O_NOCTTY | O_NONBLOCK;
    for (;;) {
      int fd = open(path, flags);
      if (fd >= 0) {
        struct stat st;
        if (fstat(fd, &st) != 0) {
          int e = errno;
          close(fd);
          return FromErrno(e);
        }
        if (!S_ISREG(st.st_mode)) {
          close(fd);
          return S_ISDIR(st.st_mode)
                     ? FromErrno(EISDIR)
                     : HostResult{ErrorNumberFromErrno(EACCES), "Not a regular file"};
        }
        *handle = fd;
        return HostOk();
      }
      if (errno != EINTR) return FromErrno(errno);
      if (g_break) return BreakResult();
    }
  }

  HostResult Read(int handle, uint64_t position, void* buffer, size_t size, size_t* done) override {
    *done = 0;
    bool stream = position == kStreamPosition;
    for (;;) {
      if (stream && handle == STDIN_FILENO) g_parked = kParkedReading;
      if (g_break) {
        g_parked = kNotParked;
        return BreakResult();
      }
      ssize_t n = stream ? read(handle, buffer, size)
                         : pread(handle, buffer, size, static_cast<off_t>(position));
      int e = errno;
      g_parked = kNotParked;
      if (n >= 0) {
        *done = static_cast<size_t>(n);
        return HostOk();
      }
      if (e == EINTR) continue;
      if (e == EAGAIN && WaitUntilReady(handle, POLLIN)) continue;
      if (g_break) return BreakResult();
      return FromErrno(e);
    }
  }

  HostResult Write(int handle, uint64_t position, const void* buffer, size_t size) override {
    const char* p = static_cast<const char*>(buffer);
    size_t left = size;
    while (left > 0) {
      if (g_break) return BreakResult();
      ssize_t n = position == kStreamPosition
                      ? write(handle, p, left)
                      : pwrite(handle, p, left, static_cast<off_t>(position));
      if (n < 0) {
        int e = errno;
        if (e == EINTR) continue;
        if (e == EAGAIN && WaitUntilReady(handle, POLLOUT)) continue;
        return FromErrno(e);
      }
      if (n == 0) return HostResult{101, "short write"};
      p += n;
      left -= static_cast<size_t>(n);
      if (position != kStreamPosition) position += static_cast<uint64_t>(n);
    }
    return HostOk();
  }

  HostResult Sync(int handle) override {
    if (g_break) return BreakResult();
    if (fdatasync(handle) != 0) return FromErrno(errno);
    return HostOk();
  }

  HostResult Close(int handle) override {
    if (close(handle) != 0 && errno != EINTR) return FromErrno(errno);
    return HostOk();
  }

  HostResult FileSize(const char* path, uint64_t* size) override {
    struct stat st;
    if (stat(path, &st) != 0) return FromErrno(errno);
    *size = static_cast<uint64_t>(st.st_size);
    return HostOk();
  }

  HostResult CanOpen(const char* path, Access access) override {
    struct stat st;
    if (stat(path, &st) != 0) return FromErrno(errno);
    bool writing = access == Access::ReadWrite;
    if (writing && S_ISDIR(st.st_mode)) return FromErrno(EISDIR);
    // The effective ids decide, as they do for open.
    if (faccessat(AT_FDCWD, path, R_OK | (writing ? W_OK : 0), AT_EACCESS) != 0) {
      return FromErrno(errno);
    }
    // Open takes only a regular file, whatever the access.
    if (!S_ISREG(st.st_mode)) {
      return S_ISDIR(st.st_mode) ? FromErrno(EISDIR)
                                 : HostResult{ErrorNumberFromErrno(EACCES), "Not a regular file"};
    }
    return HostOk();
  }

  HostResult Lookup(const char* path, EntryKind* kind, char* actual, size_t capacity) override {
    *kind = EntryKind::Missing;
    if (!Join(actual, capacity, path, 0, path)) return FromErrno(ENAMETOOLONG);
    struct stat st;
    bool exists = stat(path, &st) == 0;
    if (!exists && !IsMissing(errno)) return FromErrno(errno);
    if (exists) {
      *kind = KindOf(st.st_mode);
      if (*kind == EntryKind::File) return HostOk();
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
    *kind = EntryKind::File;
    return HostOk();
  }

  HostResult CurrentDirectory(char* out, size_t capacity) override {
    if (getcwd(out, capacity) == nullptr) return FromErrno(errno);
    return HostOk();
  }

  HostResult FullName(const char* path, char* out, size_t capacity) override {
    static char resolved[PATH_MAX + 1];  // room for a final "/"
    static char dir[PATH_MAX];
    size_t dir_length = DirectoryLength(path);
    const char* base = path + dir_length;
    // A name ending in "/", "." or ".." is a directory: resolved whole.
    bool whole = *base == 0 || strcmp(base, ".") == 0 || strcmp(base, "..") == 0;
    const char* resolve = path;
    if (!whole) {
      if (dir_length >= sizeof dir) return FromErrno(ENAMETOOLONG);
      memcpy(dir, path, dir_length);
      dir[dir_length] = 0;
      resolve = dir_length ? dir : ".";
    }
    if (realpath(resolve, resolved) == nullptr) return FromErrno(errno);
    size_t length = strlen(resolved);
    if (!whole && resolved[length - 1] != '/') resolved[length++] = '/';
    resolved[length] = 0;
    if (!Join(out, capacity, resolved, length, whole ? "" : base)) {
      return FromErrno(ENAMETOOLONG);
    }
    return HostOk();
  }

  HostResult Pause(unsigned milliseconds) override {
    struct timespec left = {static_cast<time_t>(milliseconds / 1000),
                            static_cast<long>(milliseconds % 1000) * 1000000L};
    for (;;) {
      g_parked = kParkedPausing;
      if (g_break) {
        g_parked = kNotParked;
        return BreakResult();
      }
      int rc = nanosleep(&left, &left);
      g_parked = kNotParked;
      if (rc == 0) return HostOk();
      if (errno != EINTR) return FromErrno(errno);
    }
  }

  [[noreturn]] void Exit(int code) override {
    RestoreTerminal();
    _exit(code);
  }
};

PosixHost g_platform;

}  // namespace

Host& PlatformHost() {
  g_platform.Start();
  return g_platform;
}

}  // namespace nextlogon
