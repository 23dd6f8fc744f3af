#include "host/posix_streams.h"

#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <poll.h>
#include <string.h>
#include <sys/socket.h>
#include <sys/sysmacros.h>
#include <termios.h>

#include "host/errors.h"
#include "host/posix_calls.h"
#include "host/posix_errors.h"

namespace nextlogon {
namespace {

bool OnCallersLink(int fd) { return fd == STDIN_FILENO || fd == STDOUT_FILENO; }

// On the caller's own streams a connection that has gone is a hang-up.
HostResult StreamFailure(int fd, int e) {
  if (OnCallersLink(fd) && IsHangUpErrno(e)) return HostStop(Stop::kHangUp, strerrordesc_np(e));
  return FromErrno(e);
}

HostResult IdleStop() { return HostStop(Stop::kIdle, "no reply in time"); }

// How long the console may take nothing before the door gives up on it: a
// log's reader that stopped must not hold the caller, nor the node.
constexpr int64_t kConsoleBoundMs = 5000;

HostResult ConsoleStalled() {
  return HostError(kWriteFault, "it took nothing for a few seconds (a log nobody reads?)");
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

bool SameTerminal(int a, int b) {
  struct stat sa;
  struct stat sb;
  return fstat(a, &sa) == 0 && fstat(b, &sb) == 0 && S_ISCHR(sa.st_mode) && S_ISCHR(sb.st_mode) &&
         sa.st_rdev == sb.st_rdev;
}

}  // namespace

void PosixStreams::FillClosedNumbers() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (fcntl(fd, F_GETFD) == -1 && errno == EBADF) {
      int spare = open("/dev/null", O_RDWR);
      if (spare >= 0 && spare != fd) close(spare);  // lowest free number: fd
    }
  }
}

void PosixStreams::Start() {
  idle_ = IdleClock{};
  Forget();
  console_on_callers_terminal_ = false;
  console_stalled_ = false;
}

void PosixStreams::Forget() {
  for (int fd = 0; fd < 3; ++fd) {
    Stream& s = streams_[fd];
    if (s.bound && s.way == Way::kOwn) close(s.fd);
    s = Stream{false, Way::kWhenReady, fd};
  }
}

PosixStreams::Stream PosixStreams::StreamOf(int handle) const {
  if (handle >= 0 && handle < 3) return streams_[handle];
  return Stream{true, Way::kDirect, handle};
}

void PosixStreams::BindDescriptor(int fd, int access, const struct stat& st) {
  Stream& s = streams_[fd];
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

HostResult PosixStreams::Bind(StandardStream which, StreamInfo* info) {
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
  BindDescriptor(fd, mode, st);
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

void PosixStreams::NoteCallersTerminal(bool set) {
  console_on_callers_terminal_ = set && SameTerminal(STDIN_FILENO, STDERR_FILENO);
}

ssize_t PosixStreams::AttemptRead(const Stream& s, char* buffer, size_t size) {
  if (s.way == Way::kSocket) return g_posix_calls.recv(s.fd, buffer, size, MSG_DONTWAIT);
  return g_posix_calls.read(s.fd, buffer, size);
}

ssize_t PosixStreams::AttemptWrite(const Stream& s, const char* bytes, size_t size) {
  if (s.way == Way::kSocket) {
    return g_posix_calls.send(s.fd, bytes, size, MSG_DONTWAIT | MSG_NOSIGNAL);
  }
  if (s.way == Way::kWhenReady && size > PIPE_BUF) size = PIPE_BUF;
  return g_posix_calls.write(s.fd, bytes, size);
}

// Until `fd` is ready for `events`: Ok, or the stop or failure that ended
// the wait. On the caller's link the idle limit ends it too.
HostResult PosixStreams::WaitReady(int handle, int fd, bool writing) {
  const short events = writing ? POLLOUT : POLLIN;
  const bool console = handle == STDERR_FILENO;
  bool limited = OnCallersLink(handle) && idle_.limit_ms > 0;
  if (limited && idle_.since < 0) idle_.since = NowMs();
  int64_t end = limited ? idle_.since + idle_.limit_ms : kForEver;
  if (console) {
    end = NowMs() + (idle_.limit_ms > 0 && idle_.limit_ms < kConsoleBoundMs ? idle_.limit_ms
                                                                            : kConsoleBoundMs);
  }
  // The call's deadline ends the waits on the caller and on the console
  // alike: when it comes, the call is over whoever holds it up.
  const int64_t deadline = signals_->deadline();
  const bool by_deadline = (console || OnCallersLink(handle)) && deadline != kForEver &&
                           (end == kForEver || deadline <= end);
  if (by_deadline) end = deadline;
  HostResult ended;
  switch (signals_->WaitFor(fd, events, end, true, &ended)) {
    case Waited::kReady:
      return HostOk();
    case Waited::kTimeUp:
      if (by_deadline) return DeadlineStop();
      if (!console) return IdleStop();
      console_stalled_ = true;
      return ConsoleStalled();
    case Waited::kEnded:
      break;
  }
  return ended;
}

// One read (`in`) or write (`out`) of a stream at its own position. On the
// way out, one attempt only: what does not go at once is dropped, and the
// stop that is ending the run is reported again. Inline: every byte to and
// from the caller goes through it, on a terminal a statement a call, and a
// copy in each caller saves the call (bench/run-bench).
HostResult PosixStreams::Transfer(int handle, char* in, const char* out, size_t size,
                                  size_t* done) {
  PosixSignals& signals = *signals_;  // read once, not again after every call
  *done = 0;
  const Stream s = StreamOf(handle);
  const bool writing = out != nullptr;
  if (handle == STDERR_FILENO && console_stalled_) return ConsoleStalled();
  bool ready = s.way != Way::kWhenReady;
  // A write of nothing has no attempt to make.
  if (writing && size == 0) {
    if (!signals.leaving() && signals.BreakPending()) return signals.TakeBreak();
    return HostOk();
  }
  for (;;) {
    if (!signals.leaving() && signals.BreakPending()) return signals.TakeBreak();
    if (!ready) {
      if (signals.leaving()) {
        if (!signals.ReadyAtOnce(s.fd, writing ? POLLOUT : POLLIN)) return signals.leaving_stop();
      } else {
        HostResult w = WaitReady(handle, s.fd, writing);
        if (!w.ok()) return w;
      }
    }
    ssize_t n = writing ? AttemptWrite(s, out + *done, size - *done) : AttemptRead(s, in, size);
    if (n > 0) {
      *done += static_cast<size_t>(n);
      if (!writing && handle > STDERR_FILENO) signals.CountFileBytes(*done);
      if (!writing || *done == size) return HostOk();
      if (signals.leaving()) return signals.leaving_stop();
      ready = s.way != Way::kWhenReady;
      continue;
    }
    if (n == 0) return writing ? HostError(kShortWrite, DefaultReason(kShortWrite)) : HostOk();
    int e = errno;
    if (e == EINTR) continue;
    if (e != EAGAIN && e != EWOULDBLOCK) return StreamFailure(handle, e);
    if (signals.leaving()) return signals.leaving_stop();
    HostResult w = WaitReady(handle, s.fd, writing);
    if (!w.ok()) return w;
    ready = true;
  }
}

// A write to the console on the caller's terminal; `done` counts the bytes
// given, not the CRs added.
HostResult PosixStreams::WriteConsoleLines(const char* bytes, size_t size, size_t* done) {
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

HostResult PosixStreams::Read(int handle, char* buffer, size_t size, size_t* done) {
  return signals_->Reported(Transfer(handle, buffer, nullptr, size, done));
}

HostResult PosixStreams::Write(int handle, const char* bytes, size_t size, size_t* done) {
  if (WritesConsoleLines(handle)) return signals_->Reported(WriteConsoleLines(bytes, size, done));
  const Stream s = StreamOf(handle);
  // Nearly every write goes whole at its first attempt: only one that does
  // not goes on as Transfer goes on.
  if (size != 0 && AttemptsAtOnce(handle, s)) {
    const ssize_t n = AttemptWrite(s, bytes, size);
    if (n == static_cast<ssize_t>(size)) {
      *done = size;
      return HostOk();
    }
    return signals_->Reported(AfterAttempt(handle, s, bytes, size, n, errno, done));
  }
  return signals_->Reported(Transfer(handle, nullptr, bytes, size, done));
}

// After a first attempt that took `n` of `size` bytes (or failed, -1 with
// `e`), on as Transfer goes on from an attempt: so a statement costs one
// attempt and its test when it goes whole, as nearly every one does.
HostResult PosixStreams::AfterAttempt(int handle, const Stream& s, const char* bytes, size_t size,
                                      ssize_t n, int e, size_t* done) {
  *done = 0;
  if (n > 0) {
    *done = static_cast<size_t>(n);
    size_t rest = 0;
    HostResult r = Transfer(handle, nullptr, bytes + n, size - *done, &rest);
    *done += rest;
    return r;
  }
  if (n == 0) return HostError(kShortWrite, DefaultReason(kShortWrite));
  if (e != EINTR) {
    if (e != EAGAIN && e != EWOULDBLOCK) return StreamFailure(handle, e);
    HostResult w = WaitReady(handle, s.fd, true);
    if (!w.ok()) return w;
  }
  return Transfer(handle, nullptr, bytes, size, done);
}

// What Transfer looks at before an attempt, when it would make the attempt
// at once with no more to it; it changes only in a wait (the break signals
// come in only there).
bool PosixStreams::AttemptsAtOnce(int handle, const Stream& s) const {
  return s.way != Way::kWhenReady && !signals_->leaving() && !signals_->BreakPending() &&
         !(handle == STDERR_FILENO && console_stalled_);
}

// Statement `i` on (starting at `*start`), each one attempt, for as long as
// each goes whole: the number of the first that did not (`count` when all
// did), that attempt's result left in `*n`, and `*start` where it starts.
size_t PosixStreams::WriteWhileWhole(int fd, const char* bytes, const uint16_t* ends, size_t i,
                                     size_t count, size_t* start, ssize_t* n) {
  size_t at = *start;
  for (; i < count; ++i) {
    const size_t size = ends[i] - at;
    if (size != 0) {
      *n = g_posix_calls.write(fd, bytes + at, size);
      if (*n != static_cast<ssize_t>(size)) break;
    }
    at = ends[i];
  }
  *start = at;
  return i;
}

HostResult PosixStreams::WriteEach(int handle, const char* bytes, const uint16_t* ends,
                                   size_t count, size_t* done) {
  *done = 0;
  const Stream s = StreamOf(handle);
  size_t start = 0;
  size_t i = 0;
  while (i < count) {
    size_t went = 0;
    HostResult r;
    // A socket is never a character device: its statements are seldom
    // written one by one, and take the general way.
    if (s.way != Way::kSocket && AttemptsAtOnce(handle, s)) {
      ssize_t n = 0;
      i = WriteWhileWhole(s.fd, bytes, ends, i, count, &start, &n);
      *done = start;
      if (i == count) break;
      // The one that did not go whole goes on as a single write would.
      r = AfterAttempt(handle, s, bytes + start, ends[i] - start, n, errno, &went);
    } else if (ends[i] != start) {
      r = Transfer(handle, nullptr, bytes + start, ends[i] - start, &went);
    }
    *done += went;
    if (!r.ok()) return signals_->Reported(r);
    start = ends[i++];
  }
  return HostOk();
}

HostResult PosixStreams::ConsoleText(const char* text) {
  size_t done = 0;
  return Write(STDERR_FILENO, text, strlen(text), &done);
}

}  // namespace nextlogon
