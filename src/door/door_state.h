// Everything the run holds. The run owns it: the program's entry gives it
// to RunDoor, and every step is handed it (or what of it the step needs).
#pragma once

#include <cstdint>

#include "boardfiles/drop_file.h"
#include "boardfiles/menu_list.h"
#include "boardfiles/status_file.h"
#include "boardfiles/user_list.h"
#include "support/runtime.h"

namespace nextlogon {

struct DoorState {
  bool AnsiEnabled;      // colour and screen sequences go to the caller
  bool Utf8Texts;        // the board's CP437 texts go to the caller as UTF-8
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
  bool ConsoleColored;          // the banner's colour is on the console

  bool DropGiven;  // -D: the caller's record, colour and link come from the drop file
  Text DropPath;   // as -D named it: the file or the node's folder
  DropFile Drop;   // as read
  bool DropRead;   // the drop file's node is in every console line from here

  RunIo io;  // the pending outcome, the streams, the ending, the words
};

// The whole life of the process on `door`; never returns. `door` must be
// as a new one in static storage is (zero but for its members' defaults,
// as `DoorState{}` makes it): the run clears nothing, since clearing its
// 30 KiB, zero already, would be the biggest cost of the run
// (docs/performance.md).
// `host` is the platform the whole run goes through; it lives as long as
// the process.
[[noreturn]] void RunDoor(DoorState& door, Host& host, const CommandLine& command_line);

// A run's steps on the board's files, in their order: STATUS.DAT found and
// read, USER.LST and STRTMEN.DAT opened, and the caller's record, whose
// number the run has set in RecordNumber (from its command line or the
// drop file), read and, with a drop file, proven the caller's.
void OpenBoardFiles(DoorState& door);

// With -D: the drop file found and read, and what it gives taken.
void TakeDropFile(DoorState& door);

// The socket NEXTLOGON_SOCKET names made the caller's link, when it is set,
// else the one the drop file names; a value that names no socket ends the
// run where the streams are bound.
void TakeCallerSocket(DoorState& door);

}  // namespace nextlogon
