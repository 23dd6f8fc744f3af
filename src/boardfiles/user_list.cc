#include "boardfiles/user_list.h"

#include "boardfiles/file_steps.h"
#include "host/errors.h"

namespace nextlogon {

void OpenUserList(RecordFile& list, const StatusRecord& status) {
  HostPath name;
  std::string_view dir = status.UserListDir.view();
  name.Clear();
  name.Add(dir);
  name.Add(kUserListName);
  if (name.too_long || dir.find('\0') != std::string_view::npos) {
    // A name cut short, or cut at a NUL by the host, would open another file.
    list.open = false;
    SetIoError(kPathNotFound, name.too_long ? "File name too long" : "Invalid file name",
               name.view());
  } else {
    OpenRecordFile(list, name.text, UserRecordSize, Access::kReadWrite);
  }
  CheckIo(kOpenUserList);
}

void ReadUserRecord(RecordFile& list, int32_t record_number, UserRecord& user) {
  SeekRecord(list, record_number);
  CheckIo(kReadUserRecord);
  ReadRecord(list, &user);
  CheckIo(kReadUserRecord);
}

void WriteUserRecord(RecordFile& list, int32_t record_number, UserRecord& user,
                     std::string_view menu_name) {
  SeekRecord(list, record_number);
  CheckIo(kWriteUserRecord);
  user.StartMenu.assign(menu_name);
  WriteRecordPart(list, offsetof(UserRecord, StartMenu), &user.StartMenu,
                  1 + user.StartMenu.size());
  CheckIo(kWriteUserRecord);
  SyncRecordFile(list);
  CheckIo(kSyncUserList);
}

}  // namespace nextlogon
