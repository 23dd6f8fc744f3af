// The one way a run fails or stops early. Every file or stream step leaves
// its outcome pending here; the CheckIo that follows each step hands a
// failure or a stop to the run's Ending, which the layer above gives.
#pragma once

#include <cstdint>
#include <string_view>

#include "host/host.h"

namespace nextlogon {

inline constexpr int64_t kNoRecord = INT64_MIN;

// A step that can fail, as its report names it: the caller's line gives the
// location ("Runtime error 002 at 0002:0030."), the console line the action
// and the file. The layers above define their own steps.
struct FailurePoint {
  const char* location;  // "SSSS:OOOO"
  const char* action;    // what failed, followed by the file's name
};

// What the last step met: a failure (an error number) or a stop, with the
// platform's words and the file or stream concerned.
struct IoStatus {
  int number;        // the run-time error number; 0 when none
  Stop stop;         // Stop::kNone unless the run must end early
  BreakCause cause;  // with Stop::kBreak
  const char* reason;
  std::string_view name;  // the file or stream concerned, whole, NUL bytes and all
  int64_t record;         // the record concerned, or kNoRecord

  bool pending() const { return number != 0 || stop != Stop::kNone; }
};

extern IoStatus g_io;

// How a run ends. Given by the layer above (a run's, a check's); it owns
// every text the caller and the console are shown, and never returns.
class Ending {
 public:
  virtual ~Ending() = default;
  // The step at `point` failed as `io` tells.
  [[noreturn]] virtual void Failed(const FailurePoint& point, const IoStatus& io) = 0;
  // The run must end early (a break, a hang-up, the idle limit).
  [[noreturn]] virtual void Stopped(const IoStatus& io) = 0;
};

// The ending that CheckIo hands to from now on.
void SetEnding(Ending* ending);

// Forgets what is pending: for tests and the start of a run.
void ClearIo();

// Records the outcome of the current step unless one is pending already.
void SetIoError(int number, const char* reason, std::string_view name, int64_t record = kNoRecord);
void SetIoResult(const HostResult& result, std::string_view name, int64_t record = kNoRecord);

// Nearly always nothing is pending: that test is made in place.
[[noreturn]] void EndOnIo(const FailurePoint& point);
inline void CheckIo(const FailurePoint& point) {
  if (g_io.pending()) EndOnIo(point);
}
// Ends the run with `number` at `point`, whatever is pending.
[[noreturn]] void RunError(int number, const char* reason, std::string_view name,
                           const FailurePoint& point);

// From the start of the write-back until its sync has finished a break
// must not cut the run in two: it is held. Letting go gives the break that
// came meanwhile (the ending is not called: the caller decides). Every way
// out through CheckIo lets go first.
void HoldBreaks();
HostResult LetBreaksGo();

}  // namespace nextlogon
