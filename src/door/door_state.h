// Everything the run holds, for the life of the process.
#pragma once

#include <cstdint>

#include "boardfiles/menu_list.h"
#include "boardfiles/status_file.h"
#include "boardfiles/user_list.h"
#include "support/runtime.h"

namespace nextlogon {

struct DoorState {
  int32_t RecordNumber;  // the caller's record in USER.LST, from 0
  StatusRecord Status;   // record 0 of STATUS.DAT, its header texts cleaned
  RecordFile StatusFile;
  RecordFile UserList;   // open for reading and writing to the end
  UserRecord Caller;     // the caller's record as read
  LineFile MenuList;     // open for reading to the end
  MenuTable Menus;
  uint8_t ChoiceCount;
  int32_t Selection;     // the whole value the caller typed; see AskSelection
};
// AnsiEnabled and the pending error live with the run-time services
// (support/runtime.h), PadSpaces with the text functions (support/text.h).

extern DoorState g_door;

// The whole life of the process; never returns.
[[noreturn]] void RunDoor(const CommandLine& command_line);

// Clears the state; RunDoor does it first, tests between runs.
void ResetDoorState(const CommandLine& command_line);

}  // namespace nextlogon
