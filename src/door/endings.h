// How a run ends: every text the caller and the console are shown when it
// ends early or fails, and the exit code. The run decides from its steps'
// outcomes (support/failure.h) and comes here, once, at its end.
#pragma once

#include <cstddef>
#include <string_view>

#include "door/door_state.h"
#include "host/host.h"
#include "support/failure.h"

namespace nextlogon {

// A line of the ending's texts; they never come near its size.
struct EndingLine {
  char text[2 * kMaxPath + 256];
  size_t size = 0;

  void Add(std::string_view s);
  void AddNumber(int64_t n, int min_digits = 1);
  // A name from a board file or the environment may hold any byte; the
  // sysop must see all of it, and a control byte must not steer the
  // console: bytes 0 to 31 and 127 show as \xNN, everything else, a
  // backslash too, as it is, so that a drive-letter name reads as written.
  void AddVisible(std::string_view s);
  std::string_view view() const { return std::string_view(text, size); }
};

// The caller's report ("Runtime error 002 at 0002:0090.") and the sysop's
// console line, without line ends, for a failure.
void DescribeFailure(const FailurePoint& point, const IoStatus& io, EndingLine* report,
                     EndingLine* console_line);
// The sysop's console line, without its line end, for a stop; the call's
// time, `call_seconds`, names the deadline's; `stored`: the choice was
// stored before it was acted on.
void DescribeStop(const IoStatus& io, unsigned idle_seconds, int64_t call_seconds, bool stored,
                  EndingLine* console_line);

// A line for the sysop's console after the banner, as a log that several
// nodes share needs it: the local date and time first when the console is
// no terminal (a log file), the caller's record, the node (only when a drop
// file gave one) and the process after it. `line` has no line end.
inline constexpr int32_t kNoNode = -1;
void TellSysop(RunContext& io, int32_t record, int32_t node, std::string_view line);
// The node of the run's console lines: the drop file's, once it is read.
inline int32_t ConsoleNode(const DoorState& door) {
  return door.DropRead ? door.Drop.node : kNoNode;
}

// The end of a run that a step's outcome, no success, cut short: held
// breaks let go, what the caller was sent delivered as far as it goes,
// then a stop's last words or a failure's report, and the console's line.
// Gives the exit code.
int EndRun(DoorState& door, const StepOutcome& outcome);
// The end of a run whose choice is stored and synced; `held` is what the
// write-back's hold on breaks gave, a stop then ending nothing but being
// told. Gives the exit code.
int EndStoredRun(DoorState& door, const HostResult& held);

}  // namespace nextlogon
