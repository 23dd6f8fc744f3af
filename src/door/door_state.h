// Everything the run holds, for the life of the process.
#pragma once

#include <cstdint>

#include "boardfiles/menu_list.h"
#include "boardfiles/status_file.h"
#include "boardfiles/user_list.h"
#include "support/runtime.h"

namespace nextlogon {

struct DoorState {
  bool AnsiEnabled;      // colour and screen sequences go to the caller
  int32_t RecordNumber;  // the caller's record in USER.LST, from 0
  StatusRecord Status;   // record 0 of STATUS.DAT, its header texts cleaned
  RecordFile UserList;   // open for reading and writing to the end
  UserRecord Caller;     // the caller's record as read
  LineFile MenuList;     // open for reading to the end
  MenuTable Menus;
  uint8_t ChoiceCount;
  int32_t Selection;  // the whole value the caller typed; see AskSelection

  StatusFileFound StatusFound;  // where STATUS.DAT was found, for the check
};
// The pending error lives with the run-time services (support/runtime.h),
// PadSpaces with the text functions (support/text.h).

extern DoorState g_door;

// The whole life of the process; never returns. It starts from the state a
// new process has (all zero); clearing 24 KiB that are zero already would
// be the biggest cost of the run.
[[noreturn]] void RunDoor(const CommandLine& command_line);

// Clears all state, for a test that runs the door again in one process.
void ResetDoorState();

}  // namespace nextlogon
