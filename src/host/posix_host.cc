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
#include <sys/time.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include "host/host.h"
#include "host/posix_calls.h"
#include "host/posix_errors.h"
#include "host/posix_terminal.h"

namespace nextlogon {

namespace {
int OpenExisting(const char* path, int flags) { return open(path, flags); }
}  // namespace

const PosixCalls kSystemCalls = {read, write, pread, pwrite, poll, fdatasync, OpenExisting};
PosixCalls g_posix_calls = kSystemCalls;

namespace {

// A break is acted on where the run can act on it: at its next host call,
// or straight from the handler when the run is parked in a blocking call
// with nothing of its own pending (waiting for the caller, or the banner's
// pause), where a flag alone could be missed until the call returns.
enum Parked : int { kNotParked = 0, kParkedReading = 1, kParkedPausing = 2 };

volatile sig_atomic_t g_break = 0;
volatile sig_atomic_t g_parked = kNotParked;
volatile sig_atomic_t g_breaks_held = 0;
// A break has been reported: the run is on its way out and delivers only
// what goes without waiting.
volatile sig_atomic_t g_leaving = 0;
volatile sig_atomic_t g_break_exit_code = 255;
volatile sig_atomic_t g_break_signal = 0;
volatile sig_atomic_t g_held_break = 0;

// Once on the way out no call may block for long: a stalled caller or a
// full pipe would otherwise hold the node after the board said stop. A
// timer interrupts whatever call is still blocked.
constexpr long kLeavingSliceUs = 20000;

void ArmLeavingTimer() {
  struct itimerval slice = {{0, kLeavingSliceUs}, {0, kLeavingSliceUs}};
  setitimer(ITIMER_REAL, &slice, nullptr);
}

void OnLeavingTimer(int) {}

void OnBreak(int signal_number) {
  if (g_break_signal == 0) g_break_signal = signal_number;
  if (g_breaks_held) g_held_break = 1;
  if (!g_breaks_held) {
    if (g_parked != kNotParked) {
      RestoreCallerTerminal();
      _exit(g_break_exit_code);
    }
    // The break may come just before a write that then blocks for good.
    ArmLeavingTimer();
  }
  g_break = 1;
}

bool BreakPending() { return g_break && !g_breaks_held; }

HostResult FromErrno(int e) { return HostError(ErrorNumberFromErrno(e), strerrordesc_np(e)); }

// Why Open refuses what is under a name that is no regular file.
HostResult NotRegularFile(mode_t mode) {
  return S_ISDIR(mode) ? FromErrno(EISDIR)
                       : HostError(ErrorNumberFromErrno(EACCES), "Not a regular file");
}

// On the caller's own streams a connection that has gone is a hang-up.
HostResult StreamError(int fd, int e) {
  if ((fd == STDIN_FILENO || fd == STDOUT_FILENO) && IsHangUpErrno(e)) {
    return HostStop(Stop::kHangUp, strerrordesc_np(e));
  }
  return FromErrno(e);
}

// Once reported, a break is the run's to act on; what it then writes (what
// was pending, the echo) must not be refused by the same break.
HostResult BreakOf(int signal_number) {
  switch (signal_number) {
    case SIGHUP:
      return HostStop(Stop::kBreak, "SIGHUP", BreakCause::kHangUpSignal);
    case SIGTERM:
      return HostStop(Stop::kBreak, "SIGTERM", BreakCause::kTerminate);
    case SIGQUIT:
      return HostStop(Stop::kBreak, "SIGQUIT", BreakCause::kQuit);
    default:
      return HostStop(Stop::kBreak, "SIGINT", BreakCause::kKeyboard);
  }
}

HostResult BreakResult() {
  g_break = 0;
  if (!g_leaving) {
    g_leaving = 1;
    ArmLeavingTimer();
  }
  return BreakOf(g_break_signal);
}

// A descriptor that the board left non-blocking must not turn "no data yet"
// into a failure.
bool WaitUntilReady(int fd, short events) {
  struct pollfd p = {fd, events, 0};
  for (;;) {
    int n = g_posix_calls.poll(&p, 1, -1);
    if (n >= 0) return true;
    if (errno != EINTR || g_break || g_leaving) return false;
  }
}

bool ReadyNow(int fd, short events) {
  struct pollfd p = {fd, events, 0};
  return poll(&p, 1, 0) == 1 && (p.revents & events) != 0;
}

int64_t NowMs() {
  struct timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

// The caller's input, as the platform hands it to the line rules.
struct CallerInput {
  bool edited;             // a terminal: the door edits and echoes here
  int echo_fd;             // where the echo goes: the terminal itself
  unsigned idle_seconds;   // 0: wait for ever
  unsigned char raw[128];  // read from the terminal, not edited yet
  size_t raw_position;
  size_t raw_filled;
  LineEditor editor;
  size_t ready_position;  // the ended line being handed over
  size_t ready_length;
};

CallerInput g_input;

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

// Reads a stream at its own position; what the caller sends is waited for
// at most the idle limit.
HostResult ReadStream(int fd, void* buffer, size_t size, size_t* done) {
  *done = 0;
  bool limited = fd == STDIN_FILENO && g_input.idle_seconds > 0;
  int64_t deadline = limited ? NowMs() + int64_t{g_input.idle_seconds} * 1000 : 0;
  for (;;) {
    if (fd == STDIN_FILENO) g_parked = kParkedReading;
    if (BreakPending()) {
      g_parked = kNotParked;
      return BreakResult();
    }
    if (limited) {
      int64_t left = deadline - NowMs();
      if (left <= 0) {
        g_parked = kNotParked;
        return HostStop(Stop::kIdle, "no reply in time");
      }
      struct pollfd p = {fd, POLLIN, 0};
      int n = g_posix_calls.poll(&p, 1, static_cast<int>(left < 3600000 ? left : 3600000));
      if (n <= 0) {
        int e = errno;
        g_parked = kNotParked;
        if (n < 0 && e != EINTR) return StreamError(fd, e);
        continue;  // interrupted, or a slice of a long limit over
      }
    }
    ssize_t n = g_posix_calls.read(fd, buffer, size);
    int e = errno;
    g_parked = kNotParked;
    if (n >= 0) {
      *done = static_cast<size_t>(n);
      return HostOk();
    }
    if (e == EINTR) continue;
    if (e == EAGAIN && WaitUntilReady(fd, POLLIN)) continue;
    if (BreakPending()) return BreakResult();
    return StreamError(fd, e);
  }
}

// The echo is the caller's to see; a caller who has gone is found out by
// the next read, so a failed echo changes nothing.
void Echo(const char* bytes, size_t size) {
  while (size > 0) {
    ssize_t n = g_posix_calls.write(g_input.echo_fd, bytes, size);
    if (n < 0 && errno == EINTR && !BreakPending()) continue;
    if (n <= 0) return;
    bytes += n;
    size -= static_cast<size_t>(n);
  }
}

// The next part of the caller's edited line; a line is handed over only
// once it has ended, so that an erase can still reach any of its bytes.
HostResult ReadEdited(void* buffer, size_t size, size_t* done) {
  *done = 0;
  CallerInput& in = g_input;
  if (in.ready_position == in.ready_length) {
    char clear[2 * kMaxEditedLine];
    // Waiting for the caller: a break here ends the run at once.
    g_parked = kParkedReading;
    Echo(clear, StartLine(in.editor, clear));
    g_parked = kNotParked;
    for (;;) {
      if (in.raw_position == in.raw_filled) {
        size_t got = 0;
        HostResult r = ReadStream(STDIN_FILENO, in.raw, sizeof in.raw, &got);
        if (!r.ok() || got == 0) return r;
        in.raw_position = 0;
        in.raw_filled = got;
      }
      char echo[kMaxEchoPerByte];
      size_t echo_size = 0;
      bool ended = EditByte(in.editor, in.raw[in.raw_position++], echo, &echo_size);
      g_parked = kParkedReading;
      Echo(echo, echo_size);
      g_parked = kNotParked;
      if (ended) break;
    }
    in.ready_position = 0;
    in.ready_length = in.editor.length + 1;
  }
  size_t n = in.ready_length - in.ready_position;
  if (n > size) n = size;
  memcpy(buffer, in.editor.line + in.ready_position, n);
  in.ready_position += n;
  *done = n;
  return HostOk();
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
    static const int kBreaks[] = {SIGINT, SIGHUP, SIGTERM, SIGQUIT};
    for (int s : kBreaks) sigaddset(&sa.sa_mask, s);
    for (int s : kBreaks) sigaction(s, &sa, nullptr);
    sa.sa_handler = OnLeavingTimer;
    sigaction(SIGALRM, &sa, nullptr);
    // A caller who hangs up makes the next write fail, which is reported.
    sa.sa_handler = SIG_IGN;
    sigaction(SIGPIPE, &sa, nullptr);
    // Before anything is shown, so that what the caller types during the
    // banner is kept as typed.
    g_input.edited = SetUpCallerTerminal();
    int mode = fcntl(STDIN_FILENO, F_GETFL);
    g_input.echo_fd = mode != -1 && (mode & O_ACCMODE) == O_RDWR ? STDIN_FILENO : STDOUT_FILENO;
  }

  HostResult OpenStandard(StandardStream which, StreamInfo* info) override {
    if (BreakPending()) return BreakResult();
    int fd = which == StandardStream::kInput    ? STDIN_FILENO
             : which == StandardStream::kOutput ? STDOUT_FILENO
                                                : STDERR_FILENO;
    int flags = fcntl(fd, F_GETFL);
    if (flags == -1) return FromErrno(errno);
    int mode = flags & O_ACCMODE;
    bool reading = which == StandardStream::kInput;
    if ((reading && mode == O_WRONLY) || (!reading && mode == O_RDONLY)) {
      return FromErrno(EBADF);
    }
    info->handle = fd;
    info->character_device = false;
    info->terminal = false;
    if (which == StandardStream::kOutput) {
      struct stat st;
      if (fstat(fd, &st) != 0) return FromErrno(errno);
      info->character_device = S_ISCHR(st.st_mode);
      return HostOk();
    }
    struct termios t;
    info->terminal = tcgetattr(fd, &t) == 0;
    return HostOk();
  }

  char** Environment() override { return environ; }
  const char* CommandTail() override { return nullptr; }
  PathStyle NameStyle() override { return PathStyle::kPosix; }

  void SetIdleLimit(unsigned seconds) override { g_input.idle_seconds = seconds; }

  HostResult HoldBreaks(bool hold) override {
    g_breaks_held = hold;
    if (!hold && g_held_break) {
      g_held_break = 0;
      g_break = 0;
      return BreakOf(g_break_signal);
    }
    return HostOk();
  }

  HostResult Open(const char* path, Access access, int* handle) override {
    if (BreakPending()) return BreakResult();
    // Not blocking, so that a pipe under the file's name cannot hold the
    // door at its open; a regular file ignores the flag.
    int flags =
        (access == Access::kReadOnly ? O_RDONLY : O_RDWR) | O_CLOEXEC | O_NOCTTY | O_NONBLOCK;
    for (;;) {
      int fd = g_posix_calls.open(path, flags);
      if (fd >= 0) {
        struct stat st;
        if (fstat(fd, &st) != 0) {
          int e = errno;
          close(fd);
          return FromErrno(e);
        }
        if (!S_ISREG(st.st_mode)) {
          close(fd);
          return NotRegularFile(st.st_mode);
        }
        *handle = fd;
        return HostOk();
      }
      if (errno != EINTR) return FromErrno(errno);
      if (BreakPending()) return BreakResult();
    }
  }

  HostResult Read(int handle, uint64_t position, void* buffer, size_t size, size_t* done) override {
    *done = 0;
    if (position == kStreamPosition) {
      if (handle == STDIN_FILENO && g_input.edited) return ReadEdited(buffer, size, done);
      return ReadStream(handle, buffer, size, done);
    }
    for (;;) {
      if (BreakPending()) return BreakResult();
      ssize_t n = g_posix_calls.pread(handle, buffer, size, static_cast<off_t>(position));
      if (n >= 0) {
        *done = static_cast<size_t>(n);
        return HostOk();
      }
      if (errno != EINTR) return FromErrno(errno);
    }
  }

  HostResult Write(int handle, uint64_t position, const void* buffer, size_t size,
                   size_t* done) override {
    const char* p = static_cast<const char*>(buffer);
    bool stream = position == kStreamPosition;
    *done = 0;
    while (*done < size) {
      size_t left = size - *done;
      if (BreakPending()) return BreakResult();
      // On the way out only what goes at once is delivered.
      if (g_leaving && stream && !ReadyNow(handle, POLLOUT)) return HostError(162, "stalled");
      ssize_t n = stream ? g_posix_calls.write(handle, p, left)
                         : g_posix_calls.pwrite(handle, p, left, static_cast<off_t>(position));
      if (n < 0) {
        int e = errno;
        if (g_leaving && stream) return StreamError(handle, e);
        // A break that cut the wait short is seen at the top of the loop.
        if (e == EINTR || (e == EAGAIN && (WaitUntilReady(handle, POLLOUT) || BreakPending()))) {
          continue;
        }
        return stream ? StreamError(handle, e) : FromErrno(e);
      }
      if (n == 0) return HostError(101, "short write");
      p += n;
      *done += static_cast<size_t>(n);
      if (!stream) position += static_cast<uint64_t>(n);
    }
    return HostOk();
  }

  HostResult Sync(int handle) override {
    if (BreakPending()) return BreakResult();
    while (g_posix_calls.fdatasync(handle) != 0) {
      if (errno != EINTR) return FromErrno(errno);
    }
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
    bool writing = access == Access::kReadWrite;
    if (writing && S_ISDIR(st.st_mode)) return FromErrno(EISDIR);
    // The effective ids decide, as they do for open.
    if (faccessat(AT_FDCWD, path, R_OK | (writing ? W_OK : 0), AT_EACCESS) != 0) {
      return FromErrno(errno);
    }
    // Open takes only a regular file, whatever the access.
    if (!S_ISREG(st.st_mode)) return NotRegularFile(st.st_mode);
    return HostOk();
  }

  HostResult Lookup(const char* path, EntryKind* kind, char* actual, size_t capacity) override {
    *kind = EntryKind::kMissing;
    if (!Join(actual, capacity, path, 0, path)) return FromErrno(ENAMETOOLONG);
    struct stat st;
    bool exists = stat(path, &st) == 0;
    if (!exists && !IsMissing(errno)) return FromErrno(errno);
    if (exists) {
      *kind = KindOf(st.st_mode);
      if (*kind == EntryKind::kFile) return HostOk();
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

  HostResult CurrentDirectory(char* out, size_t capacity) override {
    if (getcwd(out, capacity) == nullptr) return FromErrno(errno);
    return HostOk();
  }

  HostResult FullName(const char* path, char* out, size_t capacity) override {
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
    return HostOk();
  }

  // A terminal console takes the colours and the clearing as ANSI sequences.
  HostResult SetConsoleColour(uint8_t colour) override {
    // The palette counts blue, green, cyan, red...; ANSI red, green, yellow, blue...
    static const char kAnsiOrder[] = "04261537";
    char sequence[] = "\x1b[30m";
    sequence[2] = colour & 8 ? '9' : '3';
    sequence[3] = kAnsiOrder[colour & 7];
    return ConsoleText(sequence);
  }
  HostResult ClearConsole() override { return ConsoleText("\x1b[2J\x1b[H"); }
  HostResult RestoreConsoleColours() override { return ConsoleText("\x1b[39m"); }

  HostResult ConsoleText(const char* text) {
    size_t done = 0;
    return Write(STDERR_FILENO, kStreamPosition, text, strlen(text), &done);
  }

  HostResult Pause(unsigned milliseconds) override {
    struct timespec left = {static_cast<time_t>(milliseconds / 1000),
                            static_cast<long>(milliseconds % 1000) * 1000000L};
    for (;;) {
      g_parked = kParkedPausing;
      if (BreakPending()) {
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
    RestoreCallerTerminal();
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
