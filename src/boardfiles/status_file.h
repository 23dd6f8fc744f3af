// STATUS.DAT, the board's status file. The door reads its first record only
// and never writes the file.
#pragma once

#include <cstddef>
#include <cstdint>

#include "host/path_rules.h"
#include "support/runtime.h"
#include "support/short_string.h"

namespace nextlogon {

inline constexpr uint16_t StatusRecordSize = 5666;

// Record layout (offsets in bytes):
//   offset  size  field
//        0   256  UserListDir  directory of USER.LST, ending in "/"
//      256   304  (not used by the door)
//      560    81  SystemName   the board's name, capacity 80
//      641    13  PhoneNumber  the board's telephone number, capacity 12
//      654    31  SysOpName    the operator's name, capacity 30
//      685  4981  (not used by the door)
struct StatusRecord {
  ShortString<255> UserListDir;
  uint8_t unused1[304];
  ShortString<80> SystemName;
  ShortString<12> PhoneNumber;
  ShortString<30> SysOpName;
  uint8_t unused2[4981];
};

static_assert(sizeof(StatusRecord) == StatusRecordSize);
static_assert(offsetof(StatusRecord, SystemName) == 560);
static_assert(offsetof(StatusRecord, PhoneNumber) == 641);
static_assert(offsetof(StatusRecord, SysOpName) == 654);

inline constexpr const char kStatusFileName[] = "STATUS.DAT";

// Where STATUS.DAT was found, for a check that tells the sysop.
struct StatusFileFound {
  HostPath name;   // the full name it is opened by; empty until that is known
  int path_entry;  // 0: the current directory, else its place in PATH from 1
  bool case_form;  // found under a name that differs from STATUS.DAT in case
};

// Finds STATUS.DAT through the current directory and `dir_list` (PATH's
// value), reads record 0 into `status`, cleans the three header texts and
// closes the file. `found` tells where it was found.
StepOutcome ReadStatusFile(RunContext& io, std::string_view dir_list, StatusRecord& status,
                           StatusFileFound& found);

// Cleans the three header texts in place, in the order the board's own
// tools do it. A text is taken with the length its own length byte gives,
// even past its field, so the order decides what such a text holds.
void CleanStatusTexts(StatusRecord& status);

}  // namespace nextlogon
