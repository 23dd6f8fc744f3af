// "nextlogon --check [RECORD]": a run's own steps on the board's files, every
// file opened for reading only, and a report for the sysop on standard
// output instead of the conversation.
#pragma once

#include "door/door_state.h"

namespace nextlogon {

// The command line asks for a check; RECORD is then its second word.
bool AsksForCheck();

// From here on files are opened for reading only, and a failure ends the run
// with the report instead of the caller's line.
void BeginCheck(DoorState& door);

// Once the caller's record is read: reads STRTMEN.DAT as the screen does,
// writes the report and ends with exit code 0.
[[noreturn]] void FinishCheck(DoorState& door);

}  // namespace nextlogon
