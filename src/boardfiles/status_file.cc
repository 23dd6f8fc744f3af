#include "boardfiles/status_file.h"

#include "boardfiles/paths.h"
#include "support/text.h"

namespace nextlogon {
namespace {

void CleanField(StatusRecord& status, size_t offset, size_t capacity) {
  unsigned char* bytes = reinterpret_cast<unsigned char*>(&status);
  size_t length = bytes[offset];  // 1 + 255 bytes from here stay inside the record
  Text taken;
  taken.length = static_cast<uint8_t>(length);
  std::memcpy(taken.chars, bytes + offset + 1, length);
  Text clean = StripControl(taken);
  size_t n = clean.size() < capacity ? clean.size() : capacity;
  bytes[offset] = static_cast<unsigned char>(n);
  std::memcpy(bytes + offset + 1, clean.chars, n);
}

static_assert(offsetof(StatusRecord, SysOpName) + 256 <= sizeof(StatusRecord));

}  // namespace

void CleanStatusTexts(StatusRecord& status) {
  CleanField(status, offsetof(StatusRecord, SystemName), 80);
  CleanField(status, offsetof(StatusRecord, SysOpName), 30);
  CleanField(status, offsetof(StatusRecord, PhoneNumber), 12);
}

void ReadStatusFile(StatusRecord& status, RecordFile& file, int* path_entry) {
  static HostPath found;
  static HostPath full;
  std::string_view dir_list = GetEnvValue("PATH");
  if (!FindOnPath(kStatusFileName, dir_list, &found, path_entry)) {
    // The sysop needs to know where the door looked, not just that it failed.
    HostPath& where = found;
    where.Clear();
    where.Add(kStatusFileName);
    where.Add(" in the current directory ");
    if (ExpandPath("", &full)) where.Add(full.view());
    where.Add(" or on PATH \"");
    where.Add(dir_list);
    where.Add("\"");
    SetIoError(2, "No such file or directory", where.text);
    CheckIo(Step::FindStatus);
  }
  if (!ExpandPath(found.view(), &full)) {
    SetIoError(3, "File name too long", found.text);
    CheckIo(Step::OpenStatus);
  }
  // Only read: the door never writes it, and a protected file must not
  // stop the door.
  OpenRecordFile(file, full.text, StatusRecordSize, Access::ReadOnly);
  CheckIo(Step::OpenStatus);
  ReadRecord(file, &status);
  CheckIo(Step::ReadStatus);
  CleanStatusTexts(status);
  CloseRecordFile(file);
  CheckIo(Step::CloseStatus);
}

}  // namespace nextlogon
