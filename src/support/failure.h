// How a run fails or stops early. Every file or stream step leaves what it
// met pending in the run's state (RunContext, support/run_context.h), and
// the test that follows each step takes it at once: the board files' steps
// take it as their outcome (StepOutcome) and hand it back to the door,
// which decides the ending; the streams' own steps (binding, writing the
// screen, reading the reply) hand it to the run's Ending through
// EndIfPending.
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
// stop) and the step it met it at. The board's files report every step
// this way; the streams' own steps still hand theirs to the run's Ending.
struct [[nodiscard]] StepOutcome {
  const FailurePoint* point = nullptr;  // null: the step went well
  IoStatus met = {};

  bool ok() const { return point == nullptr; }
};

// How a run ends. Given by the layer above (a run's, a check's); it owns
// every text the caller and the console are shown, and never returns.
class Ending {
 public:
  virtual ~Ending() = default;
  // The step at `point` failed as `status` tells.
  [[noreturn]] virtual void Failed(const FailurePoint& point, const IoStatus& status) = 0;
  // The run must end early (a break, a hang-up, the idle limit).
  [[noreturn]] virtual void Stopped(const IoStatus& status) = 0;
};

// Forgets what is pending: for tests and an ending.
void ClearIo(RunContext& io);

// Records the outcome of the current step unless one is pending already.
void SetIoError(RunContext& io, int number, const char* reason, std::string_view name,
                int64_t record = kNoRecord);
void SetIoResult(RunContext& io, const HostResult& result, std::string_view name,
                 int64_t record = kNoRecord);

// What is pending, as the outcome of the step at `point`, and no longer
// pending; a success when nothing is. The caller tests io.status.pending()
// in place first, as EndIfPending does.
StepOutcome TakeOutcome(RunContext& io, const FailurePoint& point);

// Hands what is pending to the run's ending. EndIfPending
// (support/run_context.h) makes the test, nearly always passed, in place.
[[noreturn]] void EndOnIo(RunContext& io, const FailurePoint& point);
// Ends the run with `number` at `point`, whatever is pending.
[[noreturn]] void RunError(RunContext& io, int number, const char* reason, std::string_view name,
                           const FailurePoint& point);

// From the start of the write-back until its sync has finished a break
// must not cut the run in two: it is held. Letting go gives the break that
// came meanwhile (the ending is not called: the caller decides). Every way
// out through EndIfPending lets go first.
void HoldBreaks(RunContext& io);
HostResult LetBreaksGo(RunContext& io);

}  // namespace nextlogon
