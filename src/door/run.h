// A run for the caller: the banner, the caller's link, the board's files,
// the conversation and the write-back, in the order of the step table
// (door/steps.h).
#pragma once

#include "door/door_state.h"

namespace nextlogon {

// The run, from the banner to its ending; gives the exit code. The command
// line has been taken (door/door.h): `door` holds the platform, the words
// and, with -D, the drop file's name.
int RunCall(DoorState& door);

}  // namespace nextlogon
