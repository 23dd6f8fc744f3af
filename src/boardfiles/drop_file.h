// The drop file a board writes into the node's folder for each call: who
// the caller is and how they are connected. The door reads two of the
// common forms and never writes either.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "host/path_rules.h"
#include "support/runtime.h"
#include "support/short_string.h"

namespace nextlogon {

inline constexpr FailurePoint kFindDropFile = {"0004:0010", "cannot find"};
inline constexpr FailurePoint kReadDropFile = {"0004:0020", "cannot read"};
inline constexpr FailurePoint kProveCaller = {"0004:0030", "cannot take"};

inline constexpr const char kDoor32Name[] = "DOOR32.SYS";
inline constexpr const char kDoorSysName[] = "DOOR.SYS";

// A drop file is a few hundred bytes; anything much bigger is no drop file,
// and is refused before a byte of it is read.
inline constexpr size_t kDropFileLimit = 4096;

// A value above a day is how boards write "no bound" (546, 32699, 65535
// minutes, or seconds written on the minutes line).
inline constexpr int64_t kUnboundedMinutes = 24 * 60;

enum class DropForm : uint8_t { kDoor32, kDoorSys31, kDoorSys52 };

// Lines are counted from 1; each ends in CR LF or LF alone, and blanks at
// its end are no part of it.
//
// DOOR32.SYS, 11 lines:
//    1  comm type: 0 local, 1 serial, 2 telnet
//    2  the comm or socket handle
//    3  baud (not used by the door)
//    4  the board's name (not used by the door)
//    5  the user's record, counted from 1
//    6  real name
//    7  alias
//    8  security level (not used by the door)
//    9  minutes left
//   10  emulation: 0 ASCII, 1 ANSI, 2 Avatar, 3 RIP, 4 Max Graphics
//       (2 to 4 are taken as ANSI)
//   11  node
//
// DOOR.SYS, 31 or 52 lines (told by its first line, "COMn:"):
//    1  "COMn:" (COM0: local), the colon left off by some boards
//    4  node
//   10  the user's full name
//   18  seconds left
//   19  minutes left
//   20  graphics: GR ANSI, NG none, 7E 7-bit, RIP (taken as ANSI)
//   26  the user's record, counted from 1
//   36  alias (the 52-line form only)
// Every other line is not used by the door.
struct DropFile {
  HostPath name;   // the full name it was read by
  bool in_folder;  // found in the folder the command line named
  DropForm form;
  int32_t record;  // as the file counts it, from 1
  Text real_name;
  Text alias;  // empty in the 31-line DOOR.SYS
  bool ansi;
  int32_t node;
  int64_t minutes_left;
  int64_t seconds_left;  // DOOR.SYS only; -1 in DOOR32.SYS
  int32_t comm_type;     // DOOR32.SYS's; DOOR.SYS: 0 on COM0, else 1
  int64_t handle;        // DOOR32.SYS's comm or socket handle; else 0
  char why[192];         // the words of a failure, which the ending shows
};

// `given` is the drop file or a folder holding one: DOOR32.SYS first, then
// DOOR.SYS, each under any case of its name.
StepOutcome FindDropFile(RunContext& io, std::string_view given, DropFile& drop);

// Reads the file FindDropFile found and takes its fields; a file that is
// too big, too short or holds a field that is no value is a failure.
StepOutcome ReadDropFile(RunContext& io, DropFile& drop);

// Takes the fields from the bytes of a drop file; false with the reason in
// `drop.why` and the error number in `*number` for a malformed file.
bool ParseDropFile(std::string_view bytes, DropFile& drop, int* number);

// The caller's record must be the caller's the board means: its user name
// is the drop file's real name or alias (letter case and surrounding blanks
// aside). Otherwise the outcome is error 100, naming both.
StepOutcome ProveCaller(RunContext& io, DropFile& drop, const char* user_list,
                        int32_t record_number, std::string_view user_name);

// The time left that bounds the call, in seconds: DOOR.SYS's seconds line,
// DOOR32.SYS's minutes; false when the file sets no bound (a value above a
// day on either line).
inline bool TimeLeftBound(const DropFile& drop, int64_t* seconds) {
  if (drop.minutes_left > kUnboundedMinutes || drop.seconds_left > kUnboundedMinutes * 60) {
    return false;
  }
  *seconds = drop.seconds_left >= 0 ? drop.seconds_left : drop.minutes_left * 60;
  return true;
}

// True when the link named is the caller's socket rather than the standard
// streams.
inline bool DropNamesSocket(const DropFile& drop) {
  return drop.form == DropForm::kDoor32 && drop.comm_type == 2 && drop.handle != 0 &&
         drop.handle != -1;
}

}  // namespace nextlogon
