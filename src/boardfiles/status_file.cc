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
  static SearchRefusal refusal;
  std::string_view dir_list = GetEnvValue("PATH");
  if (!FindOnPath(kStatusFileName, dir_list, &found, &refusal, path_entry)) {
    if (refusal.result.number == kBreakRequested) {
      SetIoError(refusal.result, kStatusFileName);
      CheckIo(Step::FindStatus);
    }
    // The sysop needs to know where the door looked, not just that it failed.
    HostPath& where = found;
    where.Clear();
    where.Add(kStatusFileName);
    where.Add(" in the current directory ");
    HostResult cwd = TheHost().CurrentDirectory(full.text, sizeof full.text);
    if (cwd.number == kBreakRequested) {
      SetIoError(cwd, kStatusFileName);
      CheckIo(Step::FindStatus);
    }
    if (cwd.ok()) {
      where.Add(full.text);
      const char separator = NameSeparator(DoorPathStyle());
      if (where.view().back() != separator) where.Add(std::string_view(&separator, 1));
    } else {
      where.Add("(unknown: ");
      where.Add(cwd.reason != nullptr ? cwd.reason : "failed");
      where.Add(")");
    }
    where.Add(" or on PATH \"");
    where.Add(dir_list);
    where.Add("\"");
    if (!refusal.result.ok()) {
      where.Add(" (");
      where.Add(refusal.candidate.view());
      where.Add(": ");
      where.Add(refusal.result.reason != nullptr ? refusal.result.reason : "failed");
      where.Add(")");
    }
    SetIoError(2, "No such file or directory", where.view());
    CheckIo(Step::FindStatus);
  }
  // The file the search found, named as the system resolves it: the one
  // opened is the one found, and the sysop is shown where it really is.
  SetIoError(FullName(found.view(), &full), found.view());
  CheckIo(Step::OpenStatus);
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
