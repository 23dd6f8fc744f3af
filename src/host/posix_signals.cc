#include "host/posix_signals.h"

#include <errno.h>
#include <poll.h>
#include <string.h>
#include <time.h>

#include "host/posix_calls.h"
#include "host/posix_errors.h"

namespace nextlogon {
namespace {

constexpr int kBreakSignals[] = {SIGINT, SIGHUP, SIGTERM, SIGQUIT};

// The first signal not reported yet; set only by the handler, which runs
// only inside the wait and a board file's open (everywhere else the
// signals are blocked). A handler reaches no object, so this one flag is
// the process's.
volatile sig_atomic_t g_signal = 0;

void OnBreak(int signal_number) {
  if (g_signal == 0) g_signal = signal_number;
}

HostResult BreakStop(int signal_number) {
  switch (signal_number) {
    case SIGHUP:
      return HostStop(Stop::kBreak, "SIGHUP", BreakCause::kSighup);
    case SIGTERM:
      return HostStop(Stop::kBreak, "SIGTERM", BreakCause::kTerminate);
    case SIGQUIT:
      return HostStop(Stop::kBreak, "SIGQUIT", BreakCause::kQuit);
    default:
      return HostStop(Stop::kBreak, "SIGINT", BreakCause::kKeyboard);
  }
}

struct timespec Span(int64_t ms) {
  return {static_cast<time_t>(ms / 1000), static_cast<long>(ms % 1000) * 1000000L};
}

// A board file read a block at a time never waits, so a signal would stay
// blocked until it is read to the end: a list of gigabytes would keep the
// door deaf for many seconds, and of two signals sent meanwhile the system
// would hand over the lower-numbered first, not the first sent. Every so
// many bytes read the signals are let in.
constexpr size_t kLetSignalsInEvery = size_t{1} << 20;

}  // namespace

HostResult DeadlineStop() { return HostStop(Stop::kDeadline, "the call's time is up"); }

int64_t NowMs() {
  struct timespec now = {};
  g_posix_calls.clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

void PosixSignals::Start() {
  sigset_t breaks;
  sigemptyset(&breaks);
  for (int s : kBreakSignals) sigaddset(&breaks, s);
  sigset_t found;
  sigprocmask(SIG_BLOCK, &breaks, &found);
  wait_mask_ = found;
  for (int s : kBreakSignals) sigdelset(&wait_mask_, s);
  struct sigaction sa;
  memset(&sa, 0, sizeof sa);
  sa.sa_handler = OnBreak;
  sa.sa_mask = breaks;
  for (int s : kBreakSignals) sigaction(s, &sa, nullptr);
  // A caller who hangs up makes the next write fail, which is reported.
  sa.sa_handler = SIG_IGN;
  sigaction(SIGPIPE, &sa, nullptr);

  g_signal = 0;
  breaks_held_ = false;
  leaving_ = false;
  leaving_stop_ = HostOk();
  read_since_let_in_ = 0;
  deadline_ms_ = kForEver;
}

void PosixSignals::SetDeadline(uint64_t milliseconds) {
  // A deadline past anything the clock reaches is none.
  const uint64_t far = static_cast<uint64_t>(INT64_MAX / 2);
  deadline_ms_ = milliseconds >= far ? kForEver : NowMs() + static_cast<int64_t>(milliseconds);
}

bool PosixSignals::BreakPending() const { return g_signal != 0 && !breaks_held_; }

HostResult PosixSignals::TakeBreak() {
  int signal_number = g_signal;
  g_signal = 0;
  return Reported(BreakStop(signal_number));
}

HostResult PosixSignals::Reported(const HostResult& r) {
  if (r.stopped() && !leaving_) {
    leaving_ = true;
    leaving_stop_ = r;
  }
  return r;
}

Waited PosixSignals::WaitFor(int fd, short events, int64_t end_ms, bool breaks_end_it,
                             HostResult* ended) {
  for (;;) {
    struct timespec span = {};
    const struct timespec* timeout = nullptr;
    if (end_ms == kAtOnce) {
      timeout = &span;  // zero
    } else if (end_ms != kForEver) {
      int64_t left = end_ms - NowMs();
      span = Span(left > 0 ? left : 0);
      timeout = &span;
    }
    struct pollfd p = {fd, events, 0};
    int n = fd >= 0 ? g_posix_calls.ppoll(&p, 1, timeout, &wait_mask_)
                    : g_posix_calls.ppoll(nullptr, 0, timeout, &wait_mask_);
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
    if (end_ms == kAtOnce || (end_ms != kForEver && NowMs() >= end_ms)) return Waited::kTimeUp;
  }
}

bool PosixSignals::ReadyAtOnce(int fd, short events) {
  HostResult ended;
  return WaitFor(fd, events, kAtOnce, false, &ended) == Waited::kReady;
}

void PosixSignals::LetSignalsIn() {
  HostResult ended;
  WaitFor(-1, 0, kAtOnce, false, &ended);
}

void PosixSignals::CountFileBytes(size_t n) {
  read_since_let_in_ += n;
  if (read_since_let_in_ < kLetSignalsInEvery) return;
  read_since_let_in_ = 0;
  LetSignalsIn();
}

HostResult PosixSignals::HoldBreaks(bool hold) {
  // A signal that came since the last wait is let in first: one before
  // the hold keeps the step from starting, one during it is reported
  // when it ends.
  LetSignalsIn();
  if (hold) {
    if (BreakPending()) return TakeBreak();
    breaks_held_ = true;
    return HostOk();
  }
  breaks_held_ = false;
  if (BreakPending()) return TakeBreak();
  return HostOk();
}

HostResult PosixSignals::Pause(unsigned milliseconds) {
  if (BreakPending()) return TakeBreak();
  if (leaving_) return HostOk();
  int64_t end = NowMs() + milliseconds;
  const bool cut = deadline_ms_ != kForEver && deadline_ms_ <= end;
  if (cut) end = deadline_ms_;
  HostResult ended;
  switch (WaitFor(-1, 0, end, true, &ended)) {
    case Waited::kEnded:
      return ended;
    case Waited::kTimeUp:
      if (cut) return Reported(DeadlineStop());
      break;
    case Waited::kReady:
      break;
  }
  return HostOk();
}

// A lease can hold an open for the system's lease-break time (45 s by
// default), so the break signals are let in for it, as for a wait: one
// that comes interrupts the open (EINTR; the handler asks for no
// restart). One that comes between the look at the flag and the open's
// start is acted on once the open returns.
int PosixSignals::OpenLettingBreaksIn(const char* path, int flags) {
  sigset_t found;
  sigprocmask(SIG_SETMASK, &wait_mask_, &found);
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

}  // namespace nextlogon
