// The life of the process: what the command line asks for, and the one
// place that chooses between a run for the caller and the check.
#pragma once

#include "door/door_state.h"
#include "host/host.h"

namespace nextlogon {

// The whole life of the process on `door`, but for its end: gives the exit
// code, for the platform's Exit, which ends the process. `door` must be
// as a new one in static storage is (zero but for its members' defaults,
// as `DoorState{}` makes it): the run clears nothing, since clearing its
// 30 KiB, zero already, would be the biggest cost of the run
// (docs/performance.md).
// `host` is the platform the whole run goes through; it lives as long as
// the process.
int RunDoor(DoorState& door, Host& host, const CommandLine& command_line);

}  // namespace nextlogon
