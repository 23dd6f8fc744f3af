// "nextlogon --check [RECORD]": a run's own steps on the board's files, every
// file opened for reading only, and a report for the sysop on standard
// output instead of the conversation.
#pragma once

#include "door/door_state.h"

namespace nextlogon {

// The command line asks for a check; RECORD is then its second word.
bool AsksForCheck(const RunContext& io);

// A run's own steps, through a platform that opens every file for reading
// only and writes none, as far as the prompt or the first step whose
// outcome is a failure, which the report then explains to the sysop
// instead of answering the caller; gives exit code 0 (or the error number
// a run would end with). A stop ends it as it ends a run.
int RunCheck(DoorState& door);

}  // namespace nextlogon
