// The board's files as the door uses them: files of fixed-size records, and
// line files read by the line rules. Every step leaves its outcome pending
// in the run's state (support/run_context.h).
#pragma once

#include <cstddef>
#include <cstdint>

#include "host/host.h"
#include "support/failure.h"
#include "support/line_reader.h"

namespace nextlogon {

struct RecordFile {
  int handle;
  bool open;
  uint16_t record_size;
  int64_t record;  // where the next read or write goes, counted in records
  char name[kMaxPath];
};

struct LineFile {
  LineInput input;
  char name[kMaxPath];
};

// Names copied over from a drive-letter system often differ in case from
// what the board asks for: when the exact name is no file, the entry that
// differs only in case stands in, and `name` becomes it.
void OpenRecordFile(RunContext& io, RecordFile& file, const char* name, uint16_t record_size,
                    Access access);
void SeekRecord(RunContext& io, RecordFile& file, int64_t record);
void ReadRecord(RunContext& io, RecordFile& file, void* buffer);
// Writes `size` bytes at `offset` inside the record at the position and
// moves on by one record; only into a record the file still holds whole,
// else 100 and nothing written.
void WriteRecordPart(RunContext& io, RecordFile& file, size_t offset, const void* bytes,
                     size_t size);
void SyncRecordFile(RunContext& io, RecordFile& file);
void CloseRecordFile(RunContext& io, RecordFile& file);

void OpenLineFile(RunContext& io, LineFile& file, const char* name);

}  // namespace nextlogon
