#include "host/windows_waits.h"

namespace nextlogon {
namespace {

constexpr DWORD kWaitSliceMs = 3600000;  // one wait's slice of a long limit

// Whether a console input record is a key that gives a character; other
// events (the mouse, focus, a key let go) wake a wait on the console and
// are dropped.
bool ConsoleKeyWaiting(HANDLE h) {
  INPUT_RECORD records[32];
  DWORD n = 0;
  if (!PeekConsoleInputA(h, records, 32, &n)) return true;  // let ReadFile tell
  for (DWORD i = 0; i < n; ++i) {
    if (records[i].EventType == KEY_EVENT && records[i].Event.KeyEvent.bKeyDown &&
        records[i].Event.KeyEvent.uChar.AsciiChar != 0) {
      return true;
    }
  }
  DWORD dropped = 0;
  if (n > 0) ReadConsoleInputA(h, records, n, &dropped);
  return false;
}

}  // namespace

void CallerWaits::SetCallDeadline(uint64_t milliseconds) {
  deadline_set_ = milliseconds != kNoCallDeadline;
  uint64_t now = GetTickCount64();
  deadline_ms_ = deadline_set_ && milliseconds < UINT64_MAX - now ? now + milliseconds : UINT64_MAX;
}

uint64_t CallerWaits::DeadlineLeft() const {
  if (!deadline_set_) return UINT64_MAX;
  uint64_t now = GetTickCount64();
  return now >= deadline_ms_ ? 0 : deadline_ms_ - now;
}

DWORD CallerWaits::WaitBound(bool idle_bounded, Wake* ends) {
  DWORD bound = INFINITE;
  *ends = Wake::kIdle;
  if (idle_bounded) bound = IdleTimeLeft();
  if (deadline_set_) {
    uint64_t left = DeadlineLeft();
    // The deadline wins a tie: the call is over either way.
    if (bound == INFINITE || left <= bound) {
      bound = static_cast<DWORD>(left < kWaitSliceMs ? left : kWaitSliceMs);
      *ends = Wake::kDeadline;
    }
  }
  return bound;
}

Wake CallerWaits::AwaitEvent(HANDLE event, bool idle_bounded) {
  for (;;) {
    HANDLE objects[2] = {event, BreakEvent()};
    DWORD count = stops_->BreaksWatched() ? 2 : 1;
    Wake ends = Wake::kIdle;
    DWORD timeout = WaitBound(idle_bounded, &ends);
    if (timeout == 0) return ends;
    DWORD woke = WaitForMultipleObjects(count, objects, FALSE, timeout);
    if (woke == WAIT_OBJECT_0) return Wake::kDone;
    if (woke == WAIT_OBJECT_0 + 1) return Wake::kBreak;
    if (woke != WAIT_TIMEOUT) return Wake::kFailed;
  }
}

Wake CallerWaits::AwaitEventWithin(HANDLE event, DWORD ms) {
  HANDLE objects[2] = {event, BreakEvent()};
  DWORD count = stops_->BreaksWatched() ? 2 : 1;
  uint64_t left = DeadlineLeft();
  const bool cut = left <= ms;
  DWORD woke = WaitForMultipleObjects(count, objects, FALSE, cut ? static_cast<DWORD>(left) : ms);
  if (woke == WAIT_OBJECT_0) return Wake::kDone;
  if (woke == WAIT_OBJECT_0 + 1) return Wake::kBreak;
  if (woke != WAIT_TIMEOUT) return Wake::kFailed;
  return cut ? Wake::kDeadline : Wake::kIdle;
}

HostResult CallerWaits::AwaitConsoleKey(HANDLE h) {
  for (;;) {
    HANDLE objects[2] = {h, BreakEvent()};
    DWORD count = stops_->BreaksWatched() ? 2 : 1;
    Wake ends = Wake::kIdle;
    DWORD left = WaitBound(idle_limited(), &ends);
    if (left == 0) return Ended(ends);
    DWORD woke = WaitForMultipleObjects(count, objects, FALSE, left);
    if (woke == WAIT_OBJECT_0 + 1) return stops_->BreakStop();
    if (woke == WAIT_FAILED) return reasons_->FromError(GetLastError());
    if (woke == WAIT_OBJECT_0 && ConsoleKeyWaiting(h)) return HostOk();
  }
}

HostResult CallerWaits::Ended(Wake wake) {
  if (wake == Wake::kBreak) return stops_->BreakStop();
  if (wake == Wake::kIdle) return stops_->IdleStop();
  if (wake == Wake::kDeadline) return stops_->DeadlineStop();
  return kStalled;
}

HostResult CallerWaits::StreamFailure(int handle, DWORD error) {
  if ((handle == 0 || handle == 1) && IsHangUpWindowsError(error)) {
    return stops_->Leave(HostStop(Stop::kHangUp, reasons_->Reason(error)));
  }
  return reasons_->FromError(error);
}

// The writer closed its end of the pipe: the end of the data, as POSIX
// gives it for the same pipe, and as a positioned read at or past the
// end of a file is.
HostResult CallerWaits::ReadFailure(int handle, bool stream, DWORD error) {
  if ((stream && error == ERROR_BROKEN_PIPE) || (!stream && error == ERROR_HANDLE_EOF)) {
    return HostOk();
  }
  return stream ? StreamFailure(handle, error) : reasons_->FromError(error);
}

// The idle clock: it starts at the first wait on the caller's link, and
// again at the first wait after RestartIdleClock.
DWORD CallerWaits::IdleTimeLeft() {
  uint64_t now = GetTickCount64();
  if (!idle_clock_started_) {
    idle_clock_started_ = true;
    last_caller_byte_ms_ = now;
  }
  uint64_t deadline = last_caller_byte_ms_ + idle_limit_ms_;
  if (now >= deadline) return 0;
  uint64_t left = deadline - now;
  return static_cast<DWORD>(left < kWaitSliceMs ? left : kWaitSliceMs);
}

}  // namespace nextlogon
