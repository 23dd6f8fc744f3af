#include "support/failure.h"

#include <cstring>

#include "support/run_context.h"

namespace nextlogon {

void ClearIo(RunContext& io) {
  io.status = IoStatus{0, Stop::kNone, BreakCause::kKeyboard, nullptr, {}, kNoRecord};
}

void SetIoError(RunContext& io, int error, const char* reason, std::string_view name,
                int64_t record) {
  if (io.status.pending()) return;
  io.status = IoStatus{error, Stop::kNone, BreakCause::kKeyboard, reason, name, record};
}

void SetIoResult(RunContext& io, const HostResult& result, std::string_view name, int64_t record) {
  if (result.ok() || io.status.pending()) return;
  io.status = IoStatus{result.error, result.stop, result.cause, result.reason, name, record};
}

StepOutcome TakeOutcome(RunContext& io, const FailurePoint& point) {
  if (!io.status.pending()) return StepOutcome{};
  StepOutcome outcome{&point, io.status};
  ClearIo(io);
  const std::string_view name = outcome.met.name;
  // The same bytes but for a name longer than any the platform could open.
  const size_t kept = name.size() < kMaxPath ? name.size() : kMaxPath;
  if (kept > 0) std::memmove(io.outcome_name, name.data(), kept);
  outcome.met.name = std::string_view(io.outcome_name, kept);
  return outcome;
}

void HoldBreaks(RunContext& io) {
  // A break that came before the hold keeps the step from starting: it is
  // the step's outcome, and its first check ends the run with nothing
  // written.
  HostResult r = io.host->HoldBreaks(true);
  io.breaks_held = r.ok();
  if (!r.ok()) SetIoResult(io, r, "the caller's link");
}

HostResult LetBreaksGo(RunContext& io) {
  io.breaks_held = false;
  return io.host->HoldBreaks(false);
}

}  // namespace nextlogon
