// USER.LST, the board's list of callers: the only file the door changes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "boardfiles/status_file.h"
#include "support/runtime.h"
#include "support/short_string.h"

namespace nextlogon {

inline constexpr uint16_t UserRecordSize = 893;

// Record layout (offsets in bytes), records numbered from 0:
//   offset  size  field
//        0   256  UserName   the caller's name
//      256   569  (not used by the door)
//      825     9  StartMenu  menu of the next logon, capacity 8
//      834    59  (not used by the door)
struct UserRecord {
  ShortString<255> UserName;
  uint8_t unused1[569];
  ShortString<8> StartMenu;
  uint8_t unused2[59];
};

static_assert(sizeof(UserRecord) == UserRecordSize);
static_assert(offsetof(UserRecord, StartMenu) == 825);

inline constexpr const char kUserListName[] = "USER.LST";

// Opens UserListDir followed directly by "USER.LST", for reading and writing.
StepOutcome OpenUserList(RunContext& io, RecordFile& list, const StatusRecord& status);

// The same user, as a board's own editor may leave a name: letter case and
// surrounding blanks aside.
bool SameUser(std::string_view a, std::string_view b);

StepOutcome ReadUserRecord(RunContext& io, RecordFile& list, int32_t record_number,
                           UserRecord& user);

// Stores `menu_name` into the caller's StartMenu and writes that field, and
// only that field, back in place; then the list is synced to the disk.
// Another node that changed the rest of the record meanwhile keeps its
// change.
StepOutcome WriteUserRecord(RunContext& io, RecordFile& list, int32_t record_number,
                            UserRecord& user, std::string_view menu_name);

}  // namespace nextlogon
