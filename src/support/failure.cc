#include "support/failure.h"

#include <cstdlib>

namespace nextlogon {

IoStatus g_io = {0, Stop::kNone, BreakCause::kKeyboard, nullptr, {}, kNoRecord};

namespace {
Ending* g_ending = nullptr;
bool g_breaks_held = false;
}  // namespace

void SetEnding(Ending* ending) { g_ending = ending; }

void ClearIo() { g_io = IoStatus{0, Stop::kNone, BreakCause::kKeyboard, nullptr, {}, kNoRecord}; }

void SetIoError(int number, const char* reason, std::string_view name, int64_t record) {
  if (g_io.pending()) return;
  g_io = IoStatus{number, Stop::kNone, BreakCause::kKeyboard, reason, name, record};
}

void SetIoResult(const HostResult& result, std::string_view name, int64_t record) {
  if (result.ok() || g_io.pending()) return;
  g_io = IoStatus{result.number, result.stop, result.cause, result.reason, name, record};
}

void EndOnIo(const FailurePoint& point) {
  // A failure of the write-back must not leave the door deaf to the board.
  if (g_breaks_held) {
    g_breaks_held = false;
    TheHost().HoldBreaks(false);  // a break that came meanwhile: the failure decides
  }
  IoStatus io = g_io;
  ClearIo();
  if (io.stop != Stop::kNone) g_ending->Stopped(io);
  g_ending->Failed(point, io);
  std::abort();  // an ending never comes back
}

void RunError(int number, const char* reason, std::string_view name, const FailurePoint& point) {
  ClearIo();
  SetIoError(number, reason, name);
  EndOnIo(point);
}

void HoldBreaks() {
  g_breaks_held = true;
  TheHost().HoldBreaks(true);
}

HostResult LetBreaksGo() {
  g_breaks_held = false;
  return TheHost().HoldBreaks(false);
}

}  // namespace nextlogon
