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

Wake CallerWaits::AwaitEvent(HANDLE event, bool idle_bounded) {
  for (;;) {
    HANDLE objects[2] = {event, BreakEvent()};
    DWORD count = stops_->BreaksWatched() ? 2 : 1;
    DWORD timeout = INFINITE;
    if (idle_bounded) {
      timeout = IdleTimeLeft();
      if (timeout == 0) return Wake::kIdle;
    }
    DWORD woke = WaitForMultipleObjects(count, objects, FALSE, timeout);
    if (woke == WAIT_OBJECT_0) return Wake::kDone;
    if (woke == WAIT_OBJECT_0 + 1) return Wake::kBreak;
    if (woke != WAIT_TIMEOUT) return Wake::kFailed;
  }
}

Wake CallerWaits::AwaitEventWithin(HANDLE event, DWORD ms) {
  HANDLE objects[2] = {event, BreakEvent()};
  DWORD count = stops_->BreaksWatched() ? 2 : 1;
  DWORD woke = WaitForMultipleObjects(count, objects, FALSE, ms);
  if (woke == WAIT_OBJECT_0) return Wake::kDone;
  if (woke == WAIT_OBJECT_0 + 1) return Wake::kBreak;
  return woke == WAIT_TIMEOUT ? Wake::kIdle : Wake::kFailed;
}

HostResult CallerWaits::AwaitConsoleKey(HANDLE h) {
  for (;;) {
    HANDLE objects[2] = {h, BreakEvent()};
    DWORD count = stops_->BreaksWatched() ? 2 : 1;
    DWORD left = IdleTimeLeft();
    if (left == 0) return stops_->IdleStop();
    DWORD woke = WaitForMultipleObjects(count, objects, FALSE, left);
    if (woke == WAIT_OBJECT_0 + 1) return stops_->BreakStop();
    if (woke == WAIT_FAILED) return reasons_->FromError(GetLastError());
    if (woke == WAIT_OBJECT_0 && ConsoleKeyWaiting(h)) return HostOk();
  }
}

HostResult CallerWaits::Ended(Wake wake) {
  if (wake == Wake::kBreak) return stops_->BreakStop();
  if (wake == Wake::kIdle) return stops_->IdleStop();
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
