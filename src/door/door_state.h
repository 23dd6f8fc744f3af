// Everything the run holds. The run owns it: the program's entry gives it
// to RunDoor, and every step is handed it (or what of it the step needs).
#pragma once

#include <cstdint>

#include "boardfiles/drop_file.h"
#include "boardfiles/menu_list.h"
#include "boardfiles/status_file.h"
#include "boardfiles/user_list.h"
#include "door/settings.h"
#include "support/runtime.h"

namespace nextlogon {

struct DoorState {
  bool AnsiEnabled;         // colour and screen sequences go to the caller
  bool Utf8Texts;           // the board's CP437 texts go to the caller as UTF-8
  int32_t RecordNumber;     // the caller's record in USER.LST, from 0
  Text RecordWord;          // the command line's word for it, as given
  bool RecordWordIsNumber;  // false: missing or malformed, and record 0 is taken
  StatusRecord Status;      // record 0 of STATUS.DAT, its header texts cleaned
  RecordFile UserList;      // open for reading and writing to the end
  UserRecord Caller;        // the caller's record as read
  LineFile MenuList;        // open for reading to the end
  MenuTable Menus;
  uint8_t ChoiceCount;
  int32_t Selection;  // the whole value the caller typed; see AskSelection

  StatusFileFound StatusFound;  // where STATUS.DAT was found, for the check
  unsigned IdleSeconds;         // the idle limit the run set; 0: none set
  DoorSettings Settings;        // from the environment, read once at the start
  bool ConsoleColored;          // the banner's colour is on the console

  bool DropGiven;       // -D: the caller's record, colour and link come from the drop file
  Text DropPath;        // as -D named it: the file or the node's folder
  DropFile Drop;        // as read
  bool DropRead;        // the drop file's node is in every console line from here
  int64_t CallSeconds;  // the drop file's time left that bounds the call, from its reading

  RunContext io;  // the pending outcome, the streams, the words
};

}  // namespace nextlogon
