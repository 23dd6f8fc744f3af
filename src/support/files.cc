/*
 * Turns names and record numbers into calls on the run's Host. An open copies the name into the
 * file's own storage, may swap it for a variant in case, and sets `open` only once a handle is
 * held. SeekRecord merely stores a number; a read or part-write turns it into a byte position and
 * moves it on by one only on success, so records can be taken in sequence without further seeks.
 * The functions for callers return nothing: a failure goes to the status in RunContext, where the
 * first one recorded stays.
 */
#include "support/files.h"

#include <cstring>

#include "host/errors.h"
#include "support/run_context.h"

namespace nextlogon {
namespace {

constexpr const char kNameTooLong[] = "File name too long";

// `name` must have room for kMaxPath bytes, since a variant found on disk is copied over it; later
// reports then show the name really opened.
HostResult OpenMatching(Host& host, char* name, Access access, int* handle) {
  HostResult r = host.Open(name, access, handle);
  // Not found, or something other than a file under the exact name.
  if (r.error != kFileNotFound && r.error != kAccessDenied) return r;
  char actual[kMaxPath];
  EntryKind kind = EntryKind::kMissing;
  HostResult look = host.Lookup(name, &kind, actual, sizeof actual);
  if (!look.ok()) return look;
  // With no other file to try, the first open's error stands.
  if (kind != EntryKind::kFile || std::strcmp(actual, name) == 0) return r;
  std::memcpy(name, actual, std::strlen(actual) + 1);
  return host.Open(name, access, handle);
}

bool CopyName(char* to, const char* from) {
  size_t n = std::strlen(from);
  // A length of exactly kMaxPath is already too long, as the NUL needs a byte. The shortened copy
  // is kept so that the report can still name the file.
  if (n >= kMaxPath) {
    std::memcpy(to, from, kMaxPath - 1);
    to[kMaxPath - 1] = 0;
    return false;
  }
  std::memcpy(to, from, n + 1);
  return true;
}

// Positions are computed in 64 bits: a record number never wraps around
// onto another caller's bytes.
bool RecordPosition(const RecordFile& file, uint64_t* position) {
  // The limit is 2^47 - 1 records; times a size of at most 65535, plus an offset inside the
  // record, that stays below 2^63. Record 3 of 128 bytes starts at 384.
  if (file.record < 0 || file.record > INT64_MAX / 65536) return false;
  *position = static_cast<uint64_t>(file.record) * file.record_size;
  return true;
}

bool CheckOpen(RunContext& io, const RecordFile& file, int64_t record) {
  if (file.open) return true;
  SetIoError(io, kFileNotOpen, DefaultReason(kFileNotOpen), file.name, record);
  return false;
}

}  // namespace

void OpenLineFile(RunContext& io, LineFile& file, const char* name) {
  std::memset(&file.input, 0, sizeof file.input);
  // Points into `file` itself, so a LineFile must stay where it is while in use.
  file.input.name = file.name;
  if (!CopyName(file.name, name)) {
    SetIoError(io, kPathNotFound, kNameTooLong, file.name);
    return;
  }
  int handle = -1;
  HostResult r = OpenMatching(*io.host, file.name, Access::kReadOnly, &handle);
  if (!r.ok()) {
    SetIoResult(io, r, file.name);
    return;
  }
  file.input.handle = handle;
  file.input.open = true;
  file.input.positioned = true;
}

void OpenRecordFile(RunContext& io, RecordFile& file, const char* name, uint16_t record_size,
                    Access access) {
  file.open = false;
  file.record = 0;
  file.record_size = record_size;
  if (!CopyName(file.name, name)) {
    SetIoError(io, kPathNotFound, kNameTooLong, file.name);
    return;
  }
  int handle = -1;
  HostResult r = OpenMatching(*io.host, file.name, access, &handle);
  if (!r.ok()) {
    SetIoResult(io, r, file.name);
    return;
  }
  file.handle = handle;
  file.open = true;
}

// The number is not checked here: one out of range shows up as kShortRead at the next read or
// write.
void SeekRecord(RunContext& io, RecordFile& file, int64_t record) {
  if (!CheckOpen(io, file, record)) return;
  file.record = record;
}

void ReadRecord(RunContext& io, RecordFile& file, void* buffer) {
  if (!CheckOpen(io, file, file.record)) return;
  uint64_t position;
  if (!RecordPosition(file, &position)) {
    SetIoError(io, kShortRead, DefaultReason(kShortRead), file.name, file.record);
    return;
  }
  char* p = static_cast<char*>(buffer);
  size_t have = 0;
  // A read may give less than asked: 100 bytes of a 128-byte record, then the other 28 from
  // position + 100. On failure the buffer may be partly filled.
  while (have < file.record_size) {
    size_t got = 0;
    HostResult r =
        io.host->Read(file.handle, position + have, p + have, file.record_size - have, &got);
    if (!r.ok()) {
      SetIoResult(io, r, file.name, file.record);
      return;
    }
    if (got == 0) {
      SetIoError(io, kShortRead, DefaultReason(kShortRead), file.name, file.record);
      return;
    }
    have += got;
  }
  ++file.record;
}

void WriteRecordPart(RunContext& io, RecordFile& file, size_t offset, const void* bytes,
                     size_t size) {
  if (!CheckOpen(io, file, file.record)) return;
  uint64_t position;
  if (!RecordPosition(file, &position) || offset + size > file.record_size) {
    SetIoError(io, kShortRead, DefaultReason(kShortRead), file.name, file.record);
    return;
  }
  // A part of a record is written only where the whole record still stands:
  // written past the end of a file that another program shortened
  // meanwhile, it would leave a hole and put every later record off the
  // grid of the file's records.
  char last = 0;
  size_t got = 0;
  // The record's last byte stands for all of it: for record 2 of 128 bytes, byte 383.
  HostResult whole = io.host->Read(file.handle, position + file.record_size - 1, &last, 1, &got);
  if (!whole.ok()) {
    SetIoResult(io, whole, file.name, file.record);
    return;
  }
  if (got == 0) {
    SetIoError(io, kShortRead, "the file no longer holds this record whole", file.name,
               file.record);
    return;
  }
  size_t done = 0;
  HostResult r = io.host->Write(file.handle, position + offset, bytes, size, &done);
  if (!r.ok()) {
    SetIoResult(io, r, file.name, file.record);
    return;
  }
  // Moves on even after a small part, so a second part of the same record needs a SeekRecord
  // first.
  ++file.record;
}

void SyncRecordFile(RunContext& io, RecordFile& file) {
  if (!CheckOpen(io, file, kNoRecord)) return;
  SetIoResult(io, io.host->Sync(file.handle), file.name);
}

void CloseRecordFile(RunContext& io, RecordFile& file) {
  if (!CheckOpen(io, file, kNoRecord)) return;
  // Cleared before the close, so a handle whose close failed is not used again.
  file.open = false;
  SetIoResult(io, io.host->Close(file.handle), file.name);
}

}  // namespace nextlogon
