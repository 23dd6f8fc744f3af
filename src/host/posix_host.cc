// The door on a POSIX system (Linux first).
//
// How a run is stopped from outside: the four signals a board or a
// terminal sends (SIGINT, SIGHUP, SIGTERM, SIGQUIT) are blocked from the
// start and let in only inside the one wait, WaitFor() around ppoll. Their
// handler records which came and does nothing else; the call that waited
// reports it as a stop, and so does any later call while it is not held.
// Everything the door exchanges with its caller and its console goes
// through that wait whenever it cannot go at once, so no read or write of
// a standard stream may block outside it: each attempt is made without
// blocking (a socket's own flag, or a description of the same pipe or
// terminal that is the door's alone and non-blocking, so that the one the
// board shares with the door keeps its mode), and only where neither can
// be had is the shared description touched, once the wait says it is
// ready. A signal that comes while the door is busy elsewhere waits,
// blocked, for the next wait or for HoldBreaks.
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <poll.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include "host/errors.h"
#include "host/host.h"
#include "host/posix_calls.h"
#include "host/posix_errors.h"
#include "host/posix_names.h"
#include "host/posix_terminal.h"

namespace nextlogon {

namespace {
int OpenExisting(const char* path, int flags) { return open(path, flags); }
int OutputQueue(int fd, int* bytes) { return ioctl(fd, TIOCOUTQ, bytes); }
}  // namespace

const PosixCalls kSystemCalls = {read,  write,     recv,         send,          pread,      pwrite,
                                 ppoll, fdatasync, OpenExisting, clock_gettime, OutputQueue};
PosixCalls g_posix_calls = kSystemCalls;

namespace {

// ---- breaks

constexpr int kBreakSignals[] = {SIGINT, SIGHUP, SIGTERM, SIGQUIT};

// The first signal not reported yet; set only by the handler, which runs
// only inside the wait and a board file's open (everywhere else the
// signals are blocked).
volatile sig_atomic_t g_signal = 0;
// The process's signal mask with the break signals let in: the wait's.
sigset_t g_wait_mask;
bool g_breaks_held = false;

void OnBreak(int signal_number) {
  if (g_signal == 0) g_signal = signal_number;
}

bool BreakPending() { return g_signal != 0 && !g_breaks_held; }

// ---- stops

// A stop has been reported: the run is on its way out, and no call waits
// any more. A write that cannot go whole at once reports this stop again.
bool g_leaving = false;
HostResult g_leaving_stop;

HostResult Reported(const HostResult& r) {
  if (r.stopped() && !g_leaving) {
    g_leaving = true;
    g_leaving_stop = r;
  }
  return r;
}

HostResult BreakStop(int signal_number) {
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

// Reports the pending break; once reported it is no longer pending.
HostResult TakeBreak() {
  int signal_number = g_signal;
  g_signal = 0;
  return Reported(BreakStop(signal_number));
}

HostResult IdleStop() { return HostStop(Stop::kIdle, "no reply in time"); }

// Why `path` cannot be looked at: for a link that points nowhere, where it
// points. The first failure ends the run, so one buffer holds its words.
HostResult LookFailure(const char* path, int e) {
  static char words[PATH_MAX + 64];
  char target[PATH_MAX];
  ssize_t n = e == ENOENT ? readlink(path, target, sizeof target) : -1;
  if (n <= 0 || static_cast<size_t>(n) >= sizeof target) return FromErrno(e);
  target[n] = 0;
  snprintf(words, sizeof words, "a link to %s, which does not exist", target);
  return HostError(ErrorNumberFromErrno(e), words);
}

// Why Open refuses what is under a name that is no regular file.
HostResult NotRegularFile(mode_t mode) {
  return S_ISDIR(mode) ? FromErrno(EISDIR)
                       : HostError(ErrorNumberFromErrno(EACCES), "Not a regular file");
}

bool OnCallersLink(int fd) { return fd == STDIN_FILENO || fd == STDOUT_FILENO; }

// On the caller's own streams a connection that has gone is a hang-up.
HostResult StreamFailure(int fd, int e) {
  if (OnCallersLink(fd) && IsHangUpErrno(e)) return HostStop(Stop::kHangUp, strerrordesc_np(e));
  return FromErrno(e);
}

// ---- the clock

int64_t NowMs() {
  struct timespec now = {};
  g_posix_calls.clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

struct timespec Span(int64_t ms) {
  return {static_cast<time_t>(ms / 1000), static_cast<long>(ms % 1000) * 1000000L};
}

// The idle limit on the caller's link; the clock starts at the first wait
// on it, and again at the first wait after the link above says the caller
// was heard from.
int64_t g_idle_ms = 0;
int64_t g_idle_since = -1;  // not started

// ---- the one wait

constexpr int64_t kForEver = -1;

enum class Waited : uint8_t { kReady, kTimeUp, kEnded };

// The one wait, and the only place the break signals are let in: until
// `fd` (-1: none) is ready for `events`, or until the clock reaches
// `end_ms` (kForEver: no end; now: only asks). A break ends it unless
// breaks are held or `breaks_end_it` is false; it then stays pending for
// the next call. kEnded: `*ended` receives the stop or failure.
Waited WaitFor(int fd, short events, int64_t end_ms, bool breaks_end_it, HostResult* ended) {
  for (;;) {
    struct timespec span = {};
    const struct timespec* timeout = nullptr;
    if (end_ms != kForEver) {
      int64_t left = end_ms - NowMs();
      span = Span(left > 0 ? left : 0);
      timeout = &span;
    }
    struct pollfd p = {fd, events, 0};
    int n = fd >= 0 ? g_posix_calls.ppoll(&p, 1, timeout, &g_wait_mask)
                    : g_posix_calls.ppoll(nullptr, 0, timeout, &g_wait_mask);
    if (n > 0) {
      if ((p.revents & POLLNVAL) == 0) return Waited::kReady;
      *ended = FromErrno(EBADF);
      return Waited::kEnded;
    }
    if (n == 0) return Waited::kTimeUp;
    int e = errno;
    if (e != EINTR) {
      *ended = FromErrno(e);
      return Waited::kEnded;
    }
    if (breaks_end_it && BreakPending()) {
      *ended = TakeBreak();
      return Waited::kEnded;
    }
    if (end_ms != kForEver && NowMs() >= end_ms) return Waited::kTimeUp;
  }
}

// Until `fd` is ready for `events`: Ok, or the stop or failure that ended
// the wait. On the caller's link the idle limit ends it too.
// How long the console may take nothing before the door gives up on it: a
// log's reader that stopped must not hold the caller, nor the node.
constexpr int64_t kConsoleBoundMs = 5000;

// The console took nothing for its bound: from then on it is not waited
// for, so that the lines the run still has for it cost no more waits.
bool g_console_stalled = false;

HostResult ConsoleStalled() {
  return HostError(kWriteFault, "it took nothing for a few seconds (a log nobody reads?)");
}

HostResult WaitReady(int fd, short events, bool on_link, bool console) {
  bool limited = on_link && g_idle_ms > 0;
  if (limited && g_idle_since < 0) g_idle_since = NowMs();
  int64_t end = limited ? g_idle_since + g_idle_ms : kForEver;
  if (console) {
    end = NowMs() + (g_idle_ms > 0 && g_idle_ms < kConsoleBoundMs ? g_idle_ms : kConsoleBoundMs);
  }
  HostResult ended;
  switch (WaitFor(fd, events, end, true, &ended)) {
    case Waited::kReady:
      return HostOk();
    case Waited::kTimeUp:
      if (!console) return IdleStop();
      g_console_stalled = true;
      return ConsoleStalled();
    case Waited::kEnded:
      break;
  }
  return ended;
}

// On the way out: whether `fd` is ready at once.
bool ReadyAtOnce(int fd, short events) {
  HostResult ended;
  return WaitFor(fd, events, NowMs(), false, &ended) == Waited::kReady;
}

// Lets in a signal that came while the door was busy, without waiting.
void LetSignalsIn() {
  HostResult ended;
  WaitFor(-1, 0, NowMs(), false, &ended);
}

// A board file read a block at a time never waits, so a signal would stay
// blocked until it is read to the end: a list of gigabytes would keep the
// door deaf for many seconds, and of two signals sent meanwhile the system
// would hand over the lower-numbered first, not the first sent. Every so
// many bytes read the signals are let in.
constexpr size_t kLetSignalsInEvery = size_t{1} << 20;
size_t g_read_since_let_in = 0;

void CountFileBytes(size_t n) {
  g_read_since_let_in += n;
  if (g_read_since_let_in < kLetSignalsInEvery) return;
  g_read_since_let_in = 0;
  LetSignalsIn();
}

// ---- the standard streams

// How an attempt on a standard stream is made without blocking.
enum class Way : uint8_t {
  // Never blocks (a regular file, one of the kernel's memory devices such
  // as /dev/null), or a stream other than the standard ones: attempted
  // straight away; "not ready" waits.
  kDirect,
  kSocket,  // recv/send with MSG_DONTWAIT
  kOwn,     // the door's own non-blocking description of the same object
  // The shared description itself, touched only once the wait says it is
  // ready, and written at most PIPE_BUF bytes a call (what a pipe then
  // takes without blocking).
  kWhenReady,
};

struct Stream {
  bool bound;
  Way way;
  int fd;  // what attempts are made on
};

// Standard input, output and the console, in descriptor order. One not
// bound yet is used as it is found.
Stream g_streams[3];

void ForgetStreams() {
  for (int fd = 0; fd < 3; ++fd) {
    Stream& s = g_streams[fd];
    if (s.bound && s.way == Way::kOwn) close(s.fd);
    s = Stream{false, Way::kWhenReady, fd};
  }
}

Stream StreamOf(int handle) {
  if (handle >= 0 && handle < 3) return g_streams[handle];
  return Stream{true, Way::kDirect, handle};
}

// A description of the object behind `fd` that is the door's alone, or -1.
// It must be the same object: a name in /proc could have come to mean
// another.
int OpenOwnDescription(int fd, int access, const struct stat& shared) {
  // Put together by hand: the C library's formatting costs more than the
  // rest of binding a stream (docs/performance.md).
  static constexpr char kPrefix[] = "/proc/self/fd/";
  char name[sizeof kPrefix + 11];
  memcpy(name, kPrefix, sizeof kPrefix - 1);
  char digits[12];
  char* end = digits + sizeof digits;
  char* p = end;
  unsigned n = static_cast<unsigned>(fd);
  do {
    *--p = static_cast<char>('0' + n % 10);
    n /= 10;
  } while (n != 0);
  memcpy(name + sizeof kPrefix - 1, p, static_cast<size_t>(end - p));
  name[sizeof kPrefix - 1 + static_cast<size_t>(end - p)] = 0;
  int own = g_posix_calls.open(name, access | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (own < 0) return -1;
  struct stat st;
  if (fstat(own, &st) != 0 || st.st_dev != shared.st_dev || st.st_ino != shared.st_ino) {
    close(own);
    return -1;
  }
  return own;
}

// The kernel's memory devices (null, zero, full, random) never block.
constexpr unsigned kMemoryDevices = 1;

void Bind(int fd, int access, const struct stat& st) {
  Stream& s = g_streams[fd];
  if (s.bound) return;
  s = Stream{true, Way::kWhenReady, fd};
  if (S_ISREG(st.st_mode) || S_ISDIR(st.st_mode) || S_ISBLK(st.st_mode) ||
      (S_ISCHR(st.st_mode) && major(st.st_rdev) == kMemoryDevices)) {
    s.way = Way::kDirect;
  } else if (S_ISSOCK(st.st_mode)) {
    s.way = Way::kSocket;
  } else {
    int own = OpenOwnDescription(fd, access, st);
    if (own >= 0) {
      s.way = Way::kOwn;
      s.fd = own;
    }
  }
}

ssize_t AttemptRead(const Stream& s, char* buffer, size_t size) {
  if (s.way == Way::kSocket) return g_posix_calls.recv(s.fd, buffer, size, MSG_DONTWAIT);
  return g_posix_calls.read(s.fd, buffer, size);
}

ssize_t AttemptWrite(const Stream& s, const char* bytes, size_t size) {
  if (s.way == Way::kSocket) {
    return g_posix_calls.send(s.fd, bytes, size, MSG_DONTWAIT | MSG_NOSIGNAL);
  }
  if (s.way == Way::kWhenReady && size > PIPE_BUF) size = PIPE_BUF;
  return g_posix_calls.write(s.fd, bytes, size);
}

// One read (`in`) or write (`out`) of a stream at its own position. On the
// way out, one attempt only: what does not go at once is dropped, and the
// stop that is ending the run is reported again.
HostResult Transfer(int handle, char* in, const char* out, size_t size, size_t* done) {
  *done = 0;
  const Stream s = StreamOf(handle);
  const bool writing = out != nullptr;
  const short events = writing ? POLLOUT : POLLIN;
  const bool on_link = OnCallersLink(handle);
  const bool console = handle == STDERR_FILENO;
  if (console && g_console_stalled) return ConsoleStalled();
  bool ready = s.way != Way::kWhenReady;
  for (;;) {
    if (!g_leaving && BreakPending()) return TakeBreak();
    if (writing && size == 0) return HostOk();
    if (!ready) {
      if (g_leaving) {
        if (!ReadyAtOnce(s.fd, events)) return g_leaving_stop;
      } else {
        HostResult w = WaitReady(s.fd, events, on_link, console);
        if (!w.ok()) return w;
      }
    }
    ssize_t n = writing ? AttemptWrite(s, out + *done, size - *done) : AttemptRead(s, in, size);
    if (n > 0) {
      *done += static_cast<size_t>(n);
      if (!writing && handle > STDERR_FILENO) CountFileBytes(*done);
      if (!writing || *done == size) return HostOk();
      if (g_leaving) return g_leaving_stop;
      ready = s.way != Way::kWhenReady;
      continue;
    }
    if (n == 0) return writing ? HostError(kShortWrite, DefaultReason(kShortWrite)) : HostOk();
    int e = errno;
    if (e == EINTR) continue;
    if (e != EAGAIN && e != EWOULDBLOCK) return StreamFailure(handle, e);
    if (g_leaving) return g_leaving_stop;
    HostResult w = WaitReady(s.fd, events, on_link, console);
    if (!w.ok()) return w;
    ready = true;
  }
}

// The console on the caller's own terminal, whose output processing is
// off for the caller's sake: a line the console is sent still starts at
// the left, as that processing made it, by a CR before each bare LF.
bool g_console_on_callers_terminal = false;

bool SameTerminal(int a, int b) {
  struct stat sa;
  struct stat sb;
  return fstat(a, &sa) == 0 && fstat(b, &sb) == 0 && S_ISCHR(sa.st_mode) && S_ISCHR(sb.st_mode) &&
         sa.st_rdev == sb.st_rdev;
}

// A write to that console; `done` counts the bytes given, not the CRs added.
HostResult WriteConsoleLines(const char* bytes, size_t size, size_t* done) {
  *done = 0;
  while (*done < size) {
    const char* from = bytes + *done;
    const char* lf = static_cast<const char*>(memchr(from, '\n', size - *done));
    size_t n = lf != nullptr ? static_cast<size_t>(lf - from) + 1 : size - *done;
    bool bare = lf != nullptr && (lf == bytes || lf[-1] != '\r');
    if (bare) --n;  // the LF goes after its CR
    size_t went = 0;
    if (n > 0) {
      HostResult r = Transfer(STDERR_FILENO, nullptr, from, n, &went);
      *done += went;
      if (!r.ok()) return r;
    }
    if (bare) {
      HostResult r = Transfer(STDERR_FILENO, nullptr, "\r\n", 2, &went);
      if (went == 2) ++*done;
      if (!r.ok()) return r;
    }
  }
  return HostOk();
}

// ---- the end of the run

// How long the end of a run waits for what the door wrote to reach the
// caller, and how often it asks.
constexpr int64_t kSendingAtTheEndMs = 3000;
constexpr int64_t kSendingAskedEveryMs = 20;

// When the wait at the end of a run gives up: never past the idle limit.
int64_t EndOfSending() {
  int64_t end = NowMs() + kSendingAtTheEndMs;
  if (g_idle_ms > 0) {
    int64_t idle_end = (g_idle_since >= 0 ? g_idle_since : NowMs()) + g_idle_ms;
    if (idle_end < end) end = idle_end;
  }
  return end;
}

// Bytes in a terminal's output queue are not the caller's yet: a board (or
// a daemon) that hangs up the line as soon as the door has gone would cut
// them off. A break cuts the wait short.
void WaitUntilTerminalSent(int64_t end) {
  for (;;) {
    int queued = 0;
    if (g_posix_calls.output_queue(STDOUT_FILENO, &queued) != 0 || queued <= 0) return;
    int64_t now = NowMs();
    if (now >= end) return;
    int64_t next = now + kSendingAskedEveryMs < end ? now + kSendingAskedEveryMs : end;
    HostResult ended;
    if (WaitFor(-1, 0, next, true, &ended) == Waited::kEnded) return;
  }
}

bool IsSocket(int fd) {
  struct stat st;
  return fstat(fd, &st) == 0 && S_ISSOCK(st.st_mode);
}

// What one drop of the caller's input takes at most, so that a caller who
// never stops sending cannot hold the end of the run past its clock.
constexpr size_t kDroppedAtOnce = 64 * 1024;

enum class Input : uint8_t {
  kOpen,   // nothing more to read at once, or the drop's share taken
  kEnded,  // the caller has sent all it will
  kGone,   // the connection has failed: nothing more reaches the caller
};

// Reads and drops what the caller has sent, without waiting.
Input DropCallersInput() {
  char dropped[4096];
  for (size_t taken = 0; taken < kDroppedAtOnce;) {
    ssize_t n = g_posix_calls.recv(STDIN_FILENO, dropped, sizeof dropped, MSG_DONTWAIT);
    if (n > 0) {
      taken += static_cast<size_t>(n);
      continue;
    }
    if (n == 0) return Input::kEnded;
    if (errno == EINTR) continue;
    return errno == EAGAIN || errno == EWOULDBLOCK ? Input::kOpen : Input::kGone;
  }
  return Input::kOpen;
}

// A socket closed with input unread is reset, not ended, and a TCP reset
// throws away what the door wrote that the caller's side has not
// acknowledged yet: the caller who typed on after the Enter (a second
// Enter, the LF of a CR LF, a client's late answers to the telnet offers)
// would lose the end of the screen and see "connection reset". So the end
// of a run waits until the socket's output queue is empty (for TCP what
// the peer has not acknowledged, for a socket pair what it has not read),
// dropping what the caller sends meanwhile, and drops what is left last:
// what the caller sent before the door's last byte reached it has then
// arrived. The socket is the board's and stays open: the door only reads
// it. A break cuts the wait short.
void WaitUntilSocketTaken(int64_t end) {
  Input input = IsSocket(STDIN_FILENO) ? Input::kOpen : Input::kEnded;
  for (;;) {
    int queued = 0;
    if (g_posix_calls.output_queue(STDOUT_FILENO, &queued) != 0 || queued <= 0) break;
    int64_t now = NowMs();
    if (now >= end) break;
    int64_t next = now + kSendingAskedEveryMs < end ? now + kSendingAskedEveryMs : end;
    HostResult ended;
    int fd = input == Input::kOpen ? STDIN_FILENO : -1;
    Waited waited = WaitFor(fd, POLLIN, next, true, &ended);
    if (waited == Waited::kEnded) break;
    if (waited == Waited::kReady && fd >= 0) {
      input = DropCallersInput();
      if (input == Input::kGone) return;
    }
  }
  if (input == Input::kOpen) DropCallersInput();
}

// A run on its way out after a stop does not wait: the line has gone, the
// board wants the node back, or the caller took nothing for the idle limit.
// It never outlasts the idle limit.
void WaitUntilOutputSent() {
  if (g_leaving || BreakPending()) return;
  struct termios t;
  if (tcgetattr(STDOUT_FILENO, &t) == 0) {
    WaitUntilTerminalSent(EndOfSending());
  } else if (IsSocket(STDOUT_FILENO)) {
    WaitUntilSocketTaken(EndOfSending());
  }
}

// A TCP connection: a stream socket of an internet family, not a socket
// pair a board relays through.
bool IsInternetStream(int fd) {
  int type = 0;
  socklen_t size = sizeof type;
  if (getsockopt(fd, SOL_SOCKET, SO_TYPE, &type, &size) != 0 || type != SOCK_STREAM) return false;
  struct sockaddr_storage address;
  socklen_t length = sizeof address;
  if (getsockname(fd, reinterpret_cast<struct sockaddr*>(&address), &length) != 0) return false;
  return address.ss_family == AF_INET || address.ss_family == AF_INET6;
}

class PosixHost final : public Host {
 public:
  // Also what a test calls to find the platform as a new run does.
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
    sigset_t breaks;
    sigemptyset(&breaks);
    for (int s : kBreakSignals) sigaddset(&breaks, s);
    sigset_t found;
    sigprocmask(SIG_BLOCK, &breaks, &found);
    g_wait_mask = found;
    for (int s : kBreakSignals) sigdelset(&g_wait_mask, s);
    struct sigaction sa;
    memset(&sa, 0, sizeof sa);
    sa.sa_handler = OnBreak;
    sa.sa_mask = breaks;
    for (int s : kBreakSignals) sigaction(s, &sa, nullptr);
    // A caller who hangs up makes the next write fail, which is reported.
    sa.sa_handler = SIG_IGN;
    sigaction(SIGPIPE, &sa, nullptr);

    g_signal = 0;
    g_breaks_held = false;
    g_leaving = false;
    g_leaving_stop = HostOk();
    g_idle_ms = 0;
    g_idle_since = -1;
    ForgetStreams();
    g_console_on_callers_terminal = false;
    g_console_stalled = false;
    g_read_since_let_in = 0;
  }

  char** Environment() override { return environ; }
  // The C library's words are the system's own words here.
  const char* CommandTail() override { return nullptr; }
  PathStyle NameStyle() override { return PathStyle::kPosix; }
  long ProcessId() override { return static_cast<long>(getpid()); }
  void LocalTime(char* out, size_t capacity) override {
    time_t now = time(nullptr);
    struct tm local;
    if (capacity == 0) return;
    if (localtime_r(&now, &local) == nullptr ||
        strftime(out, capacity, "%Y-%m-%dT%H:%M:%S", &local) == 0) {
      out[0] = 0;
    }
  }

  HostResult OpenStandard(StandardStream which, StreamInfo* info) override {
    if (BreakPending()) return TakeBreak();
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
    struct stat st;
    if (fstat(fd, &st) != 0) return FromErrno(errno);
    Bind(fd, mode, st);
    info->handle = fd;
    info->character_device = false;
    info->terminal = false;
    if (which == StandardStream::kOutput) {
      info->character_device = S_ISCHR(st.st_mode);
      return HostOk();
    }
    struct termios t;
    info->terminal = tcgetattr(fd, &t) == 0;
    info->internet_socket = S_ISSOCK(st.st_mode) && IsInternetStream(fd);
    return HostOk();
  }

  bool PrepareCallerLink(TerminalUse use) override {
    bool set = SetUpCallerTerminal(use == TerminalUse::kBytes);
    g_console_on_callers_terminal = set && SameTerminal(STDIN_FILENO, STDERR_FILENO);
    return set;
  }

  void SetIdleLimit(unsigned seconds) override { g_idle_ms = int64_t{seconds} * 1000; }
  void RestartIdleClock() override { g_idle_since = -1; }

  HostResult HoldBreaks(bool hold) override {
    // A signal that came since the last wait is let in first: one before
    // the hold keeps the step from starting, one during it is reported
    // when it ends.
    LetSignalsIn();
    if (hold) {
      if (BreakPending()) return TakeBreak();
      g_breaks_held = true;
      return HostOk();
    }
    g_breaks_held = false;
    if (BreakPending()) return TakeBreak();
    return HostOk();
  }

  // A lease can hold an open for the system's lease-break time (45 s by
  // default), so the break signals are let in for it, as for a wait: one
  // that comes interrupts the open (EINTR; the handler asks for no
  // restart). One that comes between the look at the flag and the open's
  // start is acted on once the open returns.
  static int OpenLettingBreaksIn(const char* path, int flags) {
    sigset_t found;
    sigprocmask(SIG_SETMASK, &g_wait_mask, &found);
    int fd = -1;
    int error = EINTR;
    if (!BreakPending()) {
      fd = g_posix_calls.open(path, flags);
      error = errno;
    }
    sigprocmask(SIG_SETMASK, &found, nullptr);
    errno = error;
    return fd;
  }

  HostResult Open(const char* path, Access access, int* handle) override {
    if (BreakPending()) return TakeBreak();
    // Looked at first: what is no regular file is refused without being
    // opened, so that a named pipe never lets a program at its other end go.
    struct stat looked;
    if (stat(path, &looked) != 0) return LookFailure(path, errno);
    if (!S_ISREG(looked.st_mode)) return NotRegularFile(looked.st_mode);
    // The ordinary blocking open: a lease another program holds on the file
    // (NFS delegations and Samba oplocks are leases) is waited for as the
    // system makes every open wait for it, not refused.
    int flags = (access == Access::kReadOnly ? O_RDONLY : O_RDWR) | O_CLOEXEC | O_NOCTTY;
    for (;;) {
      int fd = OpenLettingBreaksIn(path, flags);
      if (fd >= 0) {
        // The file opened must be the one looked at: the name may have come
        // to mean something else between the two.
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
        if (st.st_dev != looked.st_dev || st.st_ino != looked.st_ino) {
          close(fd);
          return HostError(ErrorNumberFromErrno(EACCES), "Replaced while it was opened");
        }
        *handle = fd;
        return HostOk();
      }
      if (errno != EINTR) return FromErrno(errno);
      if (BreakPending()) return TakeBreak();
    }
  }

  HostResult Read(int handle, uint64_t position, void* buffer, size_t size, size_t* done) override {
    *done = 0;
    if (position == kStreamPosition) {
      return Reported(Transfer(handle, static_cast<char*>(buffer), nullptr, size, done));
    }
    for (;;) {
      if (BreakPending()) return TakeBreak();
      ssize_t n = g_posix_calls.pread(handle, buffer, size, static_cast<off_t>(position));
      if (n >= 0) {
        *done = static_cast<size_t>(n);
        CountFileBytes(*done);
        return HostOk();
      }
      if (errno != EINTR) return FromErrno(errno);
    }
  }

  HostResult Write(int handle, uint64_t position, const void* buffer, size_t size,
                   size_t* done) override {
    const char* p = static_cast<const char*>(buffer);
    if (position == kStreamPosition && handle == STDERR_FILENO && g_console_on_callers_terminal) {
      return Reported(WriteConsoleLines(p, size, done));
    }
    if (position == kStreamPosition) return Reported(Transfer(handle, nullptr, p, size, done));
    *done = 0;
    while (*done < size) {
      if (BreakPending()) return TakeBreak();
      ssize_t n = g_posix_calls.pwrite(handle, p + *done, size - *done,
                                       static_cast<off_t>(position + *done));
      if (n < 0) {
        if (errno == EINTR) continue;
        return FromErrno(errno);
      }
      if (n == 0) return HostError(kShortWrite, DefaultReason(kShortWrite));
      *done += static_cast<size_t>(n);
    }
    return HostOk();
  }

  HostResult WriteEach(int handle, const char* bytes, const uint16_t* ends, size_t count,
                       size_t* done) override {
    if (handle == STDERR_FILENO && g_console_on_callers_terminal) {
      return Host::WriteEach(handle, bytes, ends, count, done);
    }
    *done = 0;
    for (size_t i = 0; i < count; ++i) {
      size_t start = i == 0 ? 0 : ends[i - 1];
      if (ends[i] == start) continue;
      size_t went = 0;
      HostResult r = Transfer(handle, nullptr, bytes + start, ends[i] - start, &went);
      *done += went;
      if (!r.ok()) return Reported(r);
    }
    return HostOk();
  }

  HostResult Sync(int handle) override {
    if (BreakPending()) return TakeBreak();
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
    if (BreakPending()) return TakeBreak();
    struct stat st;
    if (stat(path, &st) != 0) return FromErrno(errno);
    *size = static_cast<uint64_t>(st.st_size);
    return HostOk();
  }

  HostResult Lookup(const char* path, EntryKind* kind, char* actual, size_t capacity) override {
    if (BreakPending()) return TakeBreak();
    return LookUpName(path, kind, actual, capacity);
  }

  HostResult CurrentDirectory(char* out, size_t capacity) override {
    if (BreakPending()) return TakeBreak();
    return CurrentDirectoryName(out, capacity);
  }

  HostResult FullName(const char* path, char* out, size_t capacity) override {
    if (BreakPending()) return TakeBreak();
    return ResolveFullName(path, out, capacity);
  }

  HostResult DriveDirectory(char letter, char* out, size_t capacity) override {
    if (BreakPending()) return TakeBreak();
    return Host::DriveDirectory(letter, out, capacity);
  }

  // A terminal console takes the colours and the clearing as ANSI sequences.
  HostResult SetConsoleColor(uint8_t color) override {
    // The palette counts blue, green, cyan, red...; ANSI red, green, yellow, blue...
    static const char kAnsiOrder[] = "04261537";
    char sequence[] = "\x1b[30m";
    sequence[2] = color & 8 ? '9' : '3';
    sequence[3] = kAnsiOrder[color & 7];
    return ConsoleText(sequence);
  }
  HostResult ClearConsole() override { return ConsoleText("\x1b[2J\x1b[H"); }
  HostResult RestoreConsoleColors() override { return ConsoleText("\x1b[39m"); }

  HostResult ConsoleText(const char* text) {
    size_t done = 0;
    return Write(STDERR_FILENO, kStreamPosition, text, strlen(text), &done);
  }

  // The wait with no descriptor.
  HostResult Pause(unsigned milliseconds) override {
    if (BreakPending()) return TakeBreak();
    if (g_leaving) return HostOk();
    HostResult ended;
    if (WaitFor(-1, 0, NowMs() + milliseconds, true, &ended) == Waited::kEnded) return ended;
    return HostOk();
  }

  [[noreturn]] void Exit(int code) override {
    WaitUntilOutputSent();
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
