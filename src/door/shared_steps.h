// The steps that a run and the check both take, in the run's order: the
// check takes them on its read-only platform and reports where they end.
// Each gives its outcome (support/failure.h): a run ends on one that is no
// success, and the check reports it.
#pragma once

#include "door/door_state.h"

namespace nextlogon {

// With -D: the drop file found and read, and what it gives taken.
StepOutcome TakeDropFile(DoorState& door);

// The socket NEXTLOGON_SOCKET names made the caller's link, when it is set,
// else the one the drop file names; a value that names no socket is a
// failure where the streams are bound.
StepOutcome TakeCallerSocket(DoorState& door);

// A run's steps on the board's files, in their order: STATUS.DAT found and
// read, USER.LST and STRTMEN.DAT opened, and the caller's record (the one
// the command line or the drop file names) read and, with a drop file,
// proven the caller's.
StepOutcome OpenBoardFiles(DoorState& door);

}  // namespace nextlogon
