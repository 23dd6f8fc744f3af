// Breaks, the clock and the one wait of the POSIX platform.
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
#pragma once

#include <signal.h>

#include <cstddef>
#include <cstdint>

#include "host/host.h"

namespace nextlogon {

// The monotonic clock, in milliseconds.
int64_t NowMs();

// A wait's end that never comes.
inline constexpr int64_t kForEver = -1;
// A wait's end that has come already: the wait only asks, and reads no
// clock for it.
inline constexpr int64_t kAtOnce = -2;

enum class Waited : uint8_t { kReady, kTimeUp, kEnded };

// What a wait cut off by the call's deadline reports.
HostResult DeadlineStop();

// The break signals, whether breaks are held, and whether the run is on
// its way out. One a process: its Start takes the signals over.
class PosixSignals {
 public:
  // Blocks the break signals and gives them their handler; forgets any
  // break not reported yet and any stop reported, as a new run finds them.
  void Start();

  bool BreakPending() const;
  // Reports the pending break; once reported it is no longer pending.
  HostResult TakeBreak();

  // Every stop a call reports passes through here: the first puts the run
  // on its way out, and no call waits any more. A write that cannot go
  // whole at once then reports that stop again.
  HostResult Reported(const HostResult& r);
  bool leaving() const { return leaving_; }
  const HostResult& leaving_stop() const { return leaving_stop_; }

  // The one wait, and the only place the break signals are let in: until
  // `fd` (-1: none) is ready for `events`, or until the clock reaches
  // `end_ms` (kForEver: no end; kAtOnce: only asks). A break ends it unless
  // breaks are held or `breaks_end_it` is false; it then stays pending for
  // the next call. kEnded: `*ended` receives the stop or failure.
  Waited WaitFor(int fd, short events, int64_t end_ms, bool breaks_end_it, HostResult* ended);
  // On the way out: whether `fd` is ready at once.
  bool ReadyAtOnce(int fd, short events);
  // Lets in a signal that came while the door was busy, without waiting.
  void LetSignalsIn();
  // `n` bytes of a file were read: every so many the signals are let in.
  void CountFileBytes(size_t n);

  // Host::SetCallDeadline; deadline(): when it comes on the clock, or
  // kForEver. The streams' waits and the pause end there.
  void SetDeadline(uint64_t milliseconds);
  int64_t deadline() const { return deadline_ms_; }

  // Host::HoldBreaks, and Host::Pause: the wait with no descriptor. Out of
  // line for the reason PosixFiles' calls are (posix_files.h).
  [[gnu::noinline]] HostResult HoldBreaks(bool hold);
  [[gnu::noinline]] HostResult Pause(unsigned milliseconds);
  // open(path, flags) with the break signals let in; -1 with EINTR, the
  // open not made, when a break is pending already.
  int OpenLettingBreaksIn(const char* path, int flags);

 private:
  // The process's signal mask with the break signals let in: the wait's.
  sigset_t wait_mask_ = {};
  bool breaks_held_ = false;
  bool leaving_ = false;
  HostResult leaving_stop_;
  size_t read_since_let_in_ = 0;
  int64_t deadline_ms_ = kForEver;
};

}  // namespace nextlogon
