// The calls on the caller's link (standard input and output, or the
// caller's socket): how they wait, beside a break and within the idle
// limit, and how they end when they cannot go on (a break, the limit, a
// connection that has gone).
#pragma once

// Winsock's header must precede windows.h wherever both are seen.
#include <winsock2.h>
// then the rest of the API
#include <windows.h>

#include <cstdint>

#include "host/host.h"
#include "host/windows_breaks.h"
#include "host/windows_reasons.h"

namespace nextlogon {

// How a wait ended.
enum class Wake : uint8_t { kDone, kBreak, kIdle, kDeadline, kFailed };

class CallerWaits {
 public:
  CallerWaits(RunStops* stops, SystemReasons* reasons) : stops_(stops), reasons_(reasons) {}

  // 0: wait for ever.
  void SetIdleLimit(unsigned seconds) { idle_limit_ms_ = uint64_t{seconds} * 1000; }
  void RestartIdleClock() { idle_clock_started_ = false; }
  bool idle_limited() const { return idle_limit_ms_ > 0; }
  // Host::SetCallDeadline: every wait here ends when it comes.
  void SetCallDeadline(uint64_t milliseconds);
  bool deadline_set() const { return deadline_set_; }
  // How long until the call's deadline; UINT64_MAX when there is none.
  uint64_t DeadlineLeft() const;

  // Until `event` is set, a break comes, the call's deadline comes or
  // (with `idle_bounded`) the caller's link has been silent for the idle
  // limit.
  Wake AwaitEvent(HANDLE event, bool idle_bounded);
  // Until the console `h` holds a key that gives a character, within the
  // idle limit and the call's deadline; what else wakes the wait is
  // dropped.
  HostResult AwaitConsoleKey(HANDLE h);
  // Until `event` is set or a break comes, for at most `ms` and never past
  // the call's deadline: kIdle when `ms` ran out, kDeadline when the
  // deadline came first.
  Wake AwaitEventWithin(HANDLE event, DWORD ms);
  // How long the console may take nothing: a log's reader that hung must
  // not hold the caller, nor outlast the idle limit.
  DWORD ConsoleBoundMs() const {
    return static_cast<DWORD>(idle_limit_ms_ > 0 && idle_limit_ms_ < 5000 ? idle_limit_ms_ : 5000);
  }
  // What a wait that did not get its event ends the call with.
  HostResult Ended(Wake wake);

  // A failure on the door's stream `handle`. On the caller's own streams a
  // connection that has gone is a hang-up.
  HostResult StreamFailure(int handle, DWORD error);
  // A failed read, of a stream or (not `stream`) at a position of a file.
  HostResult ReadFailure(int handle, bool stream, DWORD error);

 private:
  DWORD IdleTimeLeft();
  // How long a wait may last: the rest of the idle limit (with
  // `idle_bounded`) and of the call's time, INFINITE when neither bounds
  // it; `*ends` tells which one ends it. 0 when one has run out.
  DWORD WaitBound(bool idle_bounded, Wake* ends);

  RunStops* stops_;
  SystemReasons* reasons_;
  uint64_t idle_limit_ms_ = 0;  // 0: wait for ever
  bool idle_clock_started_ = false;
  uint64_t last_caller_byte_ms_ = 0;
  bool deadline_set_ = false;
  uint64_t deadline_ms_ = 0;  // on GetTickCount64's clock
};

}  // namespace nextlogon
