/*
 * Opens USER.LST, reads the caller's record and writes back its start menu. WriteUserRecord relies
 * on an earlier ReadUserRecord: it reads the same place again and compares that name with the one
 * in the copy it is given, and a mismatch stops it before anything is written. File operations
 * leave their result in the RunContext, and a pending failure or stop is handed back before the
 * next operation starts.
 */
#include "boardfiles/user_list.h"

#include "boardfiles/file_steps.h"
#include "host/ascii.h"
#include "host/errors.h"

namespace nextlogon {
namespace {

std::string_view Trimmed(std::string_view name) {
  while (!name.empty() && name.front() == ' ') name.remove_prefix(1);
  while (!name.empty() && name.back() == ' ') name.remove_suffix(1);
  return name;
}

}  // namespace

// Blanks go at the ends only: " JOHN DOE " is the same user as "John Doe", but a second blank
// between the words makes another one. Two names of nothing but blanks both trim to empty and
// count as the same.
bool SameUser(std::string_view a, std::string_view b) {
  return SameAsciiLetters(Trimmed(a), Trimmed(b));
}

StepOutcome OpenUserList(RunContext& io, RecordFile& list, const StatusRecord& status) {
  HostPath name;
  std::string_view dir = status.UserListDir.view();
  name.Clear();
  name.Add(dir);
  name.Add(kUserListName);
  if (name.too_long || dir.find('\0') != std::string_view::npos) {
    // A name cut short, or cut at a NUL by the host, would open another file.
    list.open = false;
    SetIoError(io, kPathNotFound, name.too_long ? "File name too long" : "Invalid file name",
               name.view());
  } else {
    OpenRecordFile(io, list, name.text, UserRecordSize, Access::kReadWrite);
  }
  return TakeOutcome(io, kOpenUserList);
}

StepOutcome ReadUserRecord(RunContext& io, RecordFile& list, int32_t record_number,
                           UserRecord& user) {
  SeekRecord(io, list, record_number);
  if (io.status.pending()) return TakeOutcome(io, kReadUserRecord);
  ReadRecord(io, list, &user);
  return TakeOutcome(io, kReadUserRecord);
}

StepOutcome WriteUserRecord(RunContext& io, RecordFile& list, int32_t record_number,
                            UserRecord& user, std::string_view menu_name) {
  // The board may have packed the list while the caller chose: the record
  // at this place is then another user's, and the choice is not theirs.
  UserRecord now;
  SeekRecord(io, list, record_number);
  if (io.status.pending()) return TakeOutcome(io, kWriteUserRecord);
  ReadRecord(io, list, &now);
  if (io.status.pending()) return TakeOutcome(io, kWriteUserRecord);
  if (!SameUser(now.UserName.view(), user.UserName.view())) {
    SetIoError(io, kShortRead,
               "the record is no longer the caller's: its user name changed while the caller "
               "chose (the list packed or edited)",
               list.name, record_number);
    return TakeOutcome(io, kWriteUserRecord);
  }
  // The comparison has read through the record, so the position is set to its start again.
  SeekRecord(io, list, record_number);
  if (io.status.pending()) return TakeOutcome(io, kWriteUserRecord);
  user.StartMenu.assign(menu_name);
  // The length byte and the characters in use: a name of 4 characters writes 5 bytes from offset
  // 825, and the rest of the field keeps what the file held.
  WriteRecordPart(io, list, offsetof(UserRecord, StartMenu), &user.StartMenu,
                  1 + user.StartMenu.size());
  if (io.status.pending()) return TakeOutcome(io, kWriteUserRecord);
  SyncRecordFile(io, list);
  return TakeOutcome(io, kSyncUserList);
}

}  // namespace nextlogon
