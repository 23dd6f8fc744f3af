// How a run fails or stops early. Every file or stream step leaves what it
// met pending in the run's state (RunContext, support/run_context.h), and
// the step that made it takes it as its outcome (StepOutcome), handed back
// up to the door, which alone decides how the run ends. While a failure or
// a stop is pending the streams send nothing more, so a step that writes
// many statements takes its outcome once, at its end.
#pragma once

#include <cstdint>
#include <string_view>

#include "host/host.h"

namespace nextlogon {

struct RunContext;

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
  int error;         // the run-time error number; 0 when none
  Stop stop;         // Stop::kNone unless the run must end early
  BreakCause cause;  // with Stop::kBreak
  const char* reason;
  std::string_view name;  // the file or stream concerned, whole, NUL bytes and all
  int64_t record;         // the record concerned, or kNoRecord

  bool pending() const { return error != 0 || stop != Stop::kNone; }
};

// What a step came to, handed back up to the door, which alone decides
// how the run ends: nothing (it went well), or what it met (a failure or a
// stop) and the step it met it at.
struct [[nodiscard]] StepOutcome {
  const FailurePoint* point = nullptr;  // null: the step went well
  IoStatus met = {};

  bool ok() const { return point == nullptr; }
};

// Forgets what is pending: for tests and an ending.
void ClearIo(RunContext& io);

// Records the outcome of the current step unless one is pending already.
void SetIoError(RunContext& io, int error, const char* reason, std::string_view name,
                int64_t record = kNoRecord);
void SetIoResult(RunContext& io, const HostResult& result, std::string_view name,
                 int64_t record = kNoRecord);

// What is pending, as the outcome of the step at `point`, and no longer
// pending; a success when nothing is.
StepOutcome TakeOutcome(RunContext& io, const FailurePoint& point);

// From the start of the write-back until its sync has finished a break
// must not cut the run in two: it is held. Letting go gives the break that
// came meanwhile, for the caller to act on; an ending lets go first of all,
// so that a failure of the write-back does not leave the door deaf to the
// board, and a failure then decides.
void HoldBreaks(RunContext& io);
HostResult LetBreaksGo(RunContext& io);

}  // namespace nextlogon
