#include "boardfiles/status_file.h"

#include "boardfiles/file_steps.h"
#include "boardfiles/paths.h"
#include "host/errors.h"
#include "support/text.h"

namespace nextlogon {
namespace {

// Where it stands. A length byte may claim more than the field holds: the
// characters are then read on into the fields after it, as they stand at
// that moment, but only the field's own capacity is written.
void CleanField(StatusRecord& status, size_t offset, size_t capacity) {
  char* field = reinterpret_cast<char*>(&status) + offset;
  // 1 + 255 bytes from here stay inside the record.
  size_t length = static_cast<unsigned char>(field[0]);
  field[0] = static_cast<char>(StripControlInto(field + 1, length, field + 1, capacity));
}

static_assert(offsetof(StatusRecord, SysOpName) + 256 <= sizeof(StatusRecord));

}  // namespace

void CleanStatusTexts(StatusRecord& status) {
  CleanField(status, offsetof(StatusRecord, SystemName), decltype(status.SystemName)::kCapacity);
  CleanField(status, offsetof(StatusRecord, SysOpName), decltype(status.SysOpName)::kCapacity);
  CleanField(status, offsetof(StatusRecord, PhoneNumber), decltype(status.PhoneNumber)::kCapacity);
}

StepOutcome ReadStatusFile(RunContext& io, std::string_view dir_list, StatusRecord& status,
                           StatusFileFound& where_found) {
  HostPath found;
  HostPath& full = where_found.name;
  full.Clear();
  where_found.case_form = false;
  SearchRefusal refusal;
  if (!FindOnPath(*io.host, kStatusFileName, dir_list, &found, &refusal, &where_found.path_entry)) {
    if (refusal.result.stopped()) {
      SetIoResult(io, refusal.result, refusal.candidate.view());
      if (io.status.pending()) return TakeOutcome(io, kFindStatus);
    }
    // The sysop needs to know where the door looked, not just that it failed.
    HostPath& where = found;
    where.Clear();
    where.Add(kStatusFileName);
    where.Add(" in the current directory ");
    HostPath cwd_name;
    HostResult cwd = io.host->CurrentDirectory(cwd_name.text, sizeof cwd_name.text);
    if (cwd.stopped()) {
      SetIoResult(io, cwd, "the current directory");
      if (io.status.pending()) return TakeOutcome(io, kFindStatus);
    }
    if (cwd.ok()) {
      where.Add(cwd_name.text);
      const char separator = NameSeparator(io.host->PathStyleInUse());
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
    SetIoError(io, kFileNotFound, DefaultReason(kFileNotFound), where.view());
    return TakeOutcome(io, kFindStatus);
  }
  // Told apart from the full name, which a link may give another base.
  where_found.case_form = BaseName(io.host->PathStyleInUse(), found.view()) != kStatusFileName;
  // The file the search found, named as the system resolves it: the one
  // opened is the one found, and the sysop is shown where it really is.
  SetIoResult(io, FullName(*io.host, found.view(), &full), found.view());
  if (io.status.pending()) return TakeOutcome(io, kOpenStatus);
  // Only read: the door never writes it, and a protected file must not
  // stop the door.
  RecordFile file;
  OpenRecordFile(io, file, full.text, StatusRecordSize, Access::kReadOnly);
  if (io.status.pending()) return TakeOutcome(io, kOpenStatus);
  ReadRecord(io, file, &status);
  if (io.status.pending()) return TakeOutcome(io, kReadStatus);
  CleanStatusTexts(status);
  CloseRecordFile(io, file);
  return TakeOutcome(io, kCloseStatus);
}

}  // namespace nextlogon
