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
  unsigned IdleSeconds;         // how long the caller's link may stay silent; 0 for ever
  bool ConsoleColoured;         // the banner's colour is on the console
};
// The pending outcome and the streams live with the run-time services
// (support/runtime.h), PadSpaces with the text functions (support/text.h).

extern DoorState g_door;

// The whole life of the process; never returns. It starts from the state a
// new process has (all zero); clearing 24 KiB that are zero already would
// be the biggest cost of the run.
[[noreturn]] void RunDoor(const CommandLine& command_line);

// Clears all state, for a test that runs the door again in one process.
void ResetDoorState();

// A run's steps on the board's files, in their order: STATUS.DAT found and
// read, USER.LST and STRTMEN.DAT opened, and the caller's record, whose
// number is the command line's word `record_word`, read.
void OpenBoardFiles(DoorState& door, int record_word);

}  // namespace nextlogon
