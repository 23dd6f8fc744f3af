// The door on a POSIX system (Linux first).
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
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

EntryKind KindOf(const char* path) {
  struct stat st;
  if (stat(path, &st) != 0) return EntryKind::Missing;
  return S_ISDIR(st.st_mode) ? EntryKind::Directory : EntryKind::File;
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
    int flags = (access == Access::ReadOnly ? O_RDONLY : O_RDWR) | O_CLOEXEC | O_NOCTTY;
    for (;;) {
      int fd = open(path, flags);
      if (fd >= 0) {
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

  HostResult Lookup(const char* path, EntryKind* kind, char* actual, size_t capacity) override {
    *kind = FindEntry(path, actual, capacity);
    return HostOk();
  }

  EntryKind FindEntry(const char* path, char* actual, size_t capacity) {
    size_t length = strlen(path);
    if (length >= capacity) return EntryKind::Missing;
    memcpy(actual, path, length + 1);
    EntryKind kind = KindOf(path);
    if (kind != EntryKind::Missing || errno != ENOENT) return kind;

    const char* slash = strrchr(path, '/');
    size_t dir_length = slash ? static_cast<size_t>(slash - path) + 1 : 0;
    const char* base = path + dir_length;
    if (*base == 0) return EntryKind::Missing;
    char dir[4096];
    if (dir_length >= sizeof dir) return EntryKind::Missing;
    memcpy(dir, path, dir_length);
    dir[dir_length] = 0;
    DIR* d = opendir(dir_length ? dir : ".");
    if (!d) return EntryKind::Missing;
    char best[256] = "";
    while (struct dirent* entry = readdir(d)) {
      if (AsciiSameLetters(entry->d_name, base) &&
          (best[0] == 0 || strcmp(entry->d_name, best) < 0)) {
        size_t n = strlen(entry->d_name);
        if (n < sizeof best) memcpy(best, entry->d_name, n + 1);
      }
    }
    closedir(d);
    size_t best_length = strlen(best);
    if (best_length == 0 || dir_length + best_length >= capacity) return EntryKind::Missing;
    memcpy(actual + dir_length, best, best_length + 1);
    return KindOf(actual);
  }

  HostResult CurrentDirectory(char* out, size_t capacity) override {
    if (getcwd(out, capacity) == nullptr) return FromErrno(errno);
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
    return Write(STDERR_FILENO, kStreamPosition, text, strlen(text));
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

// The C library's words are the system's own words here.
const char* PlatformCommandTail() { return nullptr; }

}  // namespace nextlogon
