// Run-time services: the command line, numbers, the two standard streams,
// record files and line files, and the one way a run fails.
//
// Every file or stream step leaves its outcome in the pending error number
// (`Runtime::io_result`); the CheckIo that follows each step turns a failure
// into the end of the process with the run-time error report.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "host/host.h"
#include "host/path_rules.h"
#include "support/short_string.h"

namespace nextlogon {

inline constexpr size_t kStreamBufferSize = 128;
inline constexpr int64_t kNoRecord = INT64_MIN;

// A step that can fail, as its report names it: the caller's line gives the
// location ("Runtime error 002 at 0002:0030."), the console line the action
// and the file. The layers above define their own steps.
struct FailurePoint {
  const char* location;  // "SSSS:OOOO"
  const char* action;    // what failed, followed by the file's name
};

// ---- command line and numbers

struct CommandLine {
  int argc = 0;
  char** argv = nullptr;
  char** envp = nullptr;
  // The words after the program's name as the system handed them over,
  // where it does (PlatformCommandTail); the words come from it, not argv.
  const char* tail = nullptr;
};

// The n-th word (from 1) of the words after the program's name; words are
// separated by bytes 0 to 32 and there is no quoting.
Text ArgWord(int n);

struct ParsedNumber {
  int32_t value;
  bool ok;
};
ParsedNumber ParseNumber(std::string_view text);

// ---- streams and files

struct OutputStream {
  StreamInfo info;
  bool bound;
  uint8_t used;
  char buffer[kStreamBufferSize];
};

// One reader for the line rules, over a line file or the caller's input.
struct LineInput {
  int handle;
  bool open;
  bool skip_line_feed;  // a carriage return was taken; a line feed may follow
  bool caller;          // the caller's input: a NUL after a carriage return goes too
  bool data_ended;
  uint8_t position;
  uint8_t filled;
  uint8_t stop;  // the first byte 26 of the buffer, or `filled`: nothing past it is read
  char buffer[kStreamBufferSize];
  const char* name;
  // What the reading met, for a check that explains a file to the sysop.
  uint32_t lines;     // lines read that the data held (not at its end or at 26)
  uint32_t cut_line;  // of those, the last that went on past its capacity,
                      // counted from 0 (0 too while none has)
};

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

// Takes the end of the run instead of the two reports: the caller's line
// ("Runtime error ...") and the sysop's console line, without line ends.
using FailureReport = void (*)(void* context, int number, const FailurePoint& point,
                               std::string_view report, std::string_view console_line);

struct Runtime {
  CommandLine command_line;
  int io_result;                // the pending error number, 0 when none
  const char* io_reason;        // the platform's words for it
  std::string_view io_name;     // the file or stream it concerns, whole
  int64_t io_record;            // the record concerned, or kNoRecord
  unsigned idle_seconds;        // how long a reply may keep the caller silent; 0 for ever
  int early_exit_code;          // what a run that ends early (a break, a hang-up) ends with
  std::string_view break_echo;  // what the console shows first when a break ends the run
  OutputStream console;
  OutputStream output;
  OutputStream* out;  // where write statements go: the console until bound
  LineInput input;

  // Files are opened for reading only; one that the run would open for
  // reading and writing is only asked whether it could be.
  bool read_only;
  // When set, RunError hands the end of the run to it, with its context.
  FailureReport failure_report;
  void* failure_context;
};

extern Runtime g_runtime;

// The value of an environment variable, at its full length; empty when the
// variable is not set. The name is upper-cased and cut to 31 characters;
// `style` tells whether names differ in case.
std::string_view GetEnvValue(std::string_view name, PathStyle style);
// A count set in the environment; `fallback` when the variable is not set
// or holds no number of 0 or more.
unsigned GetEnvCount(std::string_view name, PathStyle style, unsigned fallback);

// Takes the command line and sets what does not start as zero. The process
// starts with all other run-time state zero, as static storage does.
void InitRuntime(const CommandLine& command_line);
// Forgets all run-time state first: for tests, between runs.
void ResetRuntime(const CommandLine& command_line);

// Records a failure of the current step unless one is pending already.
// The name is kept whole, NUL bytes and all; the console shows it so.
void SetIoError(int number, const char* reason, std::string_view name, int64_t record = kNoRecord);
void SetIoError(const HostResult& result, std::string_view name, int64_t record = kNoRecord);

// How a run that ends before its end (a break, a hang-up, the idle limit)
// ends: with `exit_code`, and, for a break, `echo` on the console first. The
// platform is told too, since it ends a run parked in a blocking call itself.
void SetEarlyEnd(int exit_code, std::string_view echo);

// Nearly always nothing is pending: that test is made in place.
[[noreturn]] void EndOnIoError(const FailurePoint& point);
inline void CheckIo(const FailurePoint& point) {
  if (g_runtime.io_result != 0) EndOnIoError(point);
}
[[noreturn]] void RunError(int number, const FailurePoint& point);
[[noreturn]] void EndOnBreak();
// The caller's connection has gone, as the pending error tells: nobody is
// there to read a report, and nothing is written.
[[noreturn]] void EndOnHangUp();
[[noreturn]] void EndOnIdle();
[[noreturn]] void EndRun(int code);

// Binds the local console (the output stream until BindStandardStreams).
void BindConsole();
void BindStandardStreams(const FailurePoint& output_point, const FailurePoint& input_point);

// Write statements: items in order, then EndWrite, which delivers them when
// the stream is a character device and checks the outcome.
void PutInBlocks(std::string_view text);

// Nearly every item fits in the block being filled, and most are constants
// of a few bytes: copied here, they cost a few instructions instead of a
// call. The rest (a full block, an unbound or failed stream) takes the call.
inline void Put(std::string_view text) {
  OutputStream& s = *g_runtime.out;
  if (s.bound && g_runtime.io_result == 0 && text.size() < sizeof s.buffer - s.used) {
    std::memcpy(s.buffer + s.used, text.data(), text.size());
    s.used = static_cast<uint8_t>(s.used + text.size());
    return;
  }
  PutInBlocks(text);
}

inline void PutChar(char c) { Put(std::string_view(&c, 1)); }
void PutNumber(int64_t n);
inline void PutLineEnd() { Put("\r\n"); }
void DeliverStatement(const FailurePoint& point);
// Only a character device or a failure needs more than this test.
inline void EndWrite(const FailurePoint& point) {
  if (g_runtime.out->info.character_device || g_runtime.io_result != 0) DeliverStatement(point);
}
void DeliverOutput();

// Write statements put together before they are written, for a screen that
// writes many short ones in a row: their items one after another, and where
// each statement ends. WriteStatements sends exactly what the statements
// one by one would, in the same write calls.
struct StatementRun {
  static constexpr size_t kCapacity = 384;
  static constexpr size_t kMaxStatements = 16;
  char bytes[kCapacity];
  uint16_t ends[kMaxStatements];
};

// The number as PutNumber writes it, at `at`; returns the end (at most 20
// characters on).
char* AppendNumber(char* at, int64_t n);

// Puts a run together. Its place and count are kept apart from the run's
// bytes, so that copying items there does not make them be read back. The
// caller keeps within the capacities: a screen knows its longest line.
struct StatementCursor {
  StatementRun& run;
  char* at;
  size_t count;

  explicit StatementCursor(StatementRun& r) : run(r), at(r.bytes), count(0) {}
  void Add(std::string_view text) {
    if (text.empty()) return;  // an empty view may hold no pointer at all
    std::memcpy(at, text.data(), text.size());
    at += text.size();
  }
  void AddNumber(int64_t n) { at = AppendNumber(at, n); }
  void End() { run.ends[count++] = static_cast<uint16_t>(at - run.bytes); }
};

// Each of the first `count` statements of the run followed by
// EndWrite(point). Only on a character device is the end of a statement
// seen; elsewhere the items of all of them fill the same blocks as one item,
// and a failure in the middle stops the copying just as it stops the
// statements after it: the EndWrite then reports it.
void WriteEachStatement(const StatementRun& run, size_t count, const FailurePoint& point);
inline void WriteStatements(const StatementRun& run, size_t count, const FailurePoint& point) {
  if (count == 0) return;
  if (g_runtime.out->info.character_device) {
    WriteEachStatement(run, count, point);
    return;
  }
  Put(std::string_view(run.bytes, run.ends[count - 1]));
  EndWrite(point);
}

// The caller's reply, one line by the line rules, after what is pending is
// delivered (a failure there is `prompt`'s). When no reply can come any
// more the run ends as after a hang-up.
Text ReadReply(size_t capacity, const FailurePoint& prompt, const FailurePoint& reply);
// How long ReadReply waits for the caller's next byte; 0 waits for ever.
void SetReplyIdleLimit(unsigned seconds);
// From the start of the write-back until its sync has finished a break must
// not cut the run in two: it is held, and the run ends as it would have.
void HoldBreaks(bool hold);

void OpenRecordFile(RecordFile& file, const char* name, uint16_t record_size, Access access);
void SeekRecord(RecordFile& file, int64_t record);
void ReadRecord(RecordFile& file, void* buffer);
// Writes `size` bytes at `offset` inside the record at the position and
// moves on by one record.
void WriteRecordPart(RecordFile& file, size_t offset, const void* bytes, size_t size);
void SyncRecordFile(RecordFile& file);
void CloseRecordFile(RecordFile& file);

void OpenLineFile(LineFile& file, const char* name);
Text ReadLine(LineInput& input, size_t capacity);

// Nearly every line of a file is whole in the buffer already, after the
// line feed that ended the one before: ReadLineInto and AtEnd (below) take
// those in place, and leave the rest to these, which read a buffer at a time.
size_t ReadLineBlockwise(LineInput& input, char* chars, size_t capacity);
bool AtEndBlockwise(LineInput& input);

// The line feed after a carriage return is skipped only when the next read
// or end test needs the next byte anyway, so nobody waits for a byte that an
// interactive caller has not sent. False when that byte is not in the
// buffer yet.
inline bool SettleBufferedLineFeed(LineInput& in) {
  if (!in.skip_line_feed) return true;
  if (in.position >= in.filled) return false;
  in.skip_line_feed = false;
  char c = in.buffer[in.position];
  // A telnet client sends a bare Enter as CR NUL.
  if (c == 10 || (c == 0 && in.caller)) ++in.position;
  return true;
}

// As ReadLine, straight into a text's characters: at most `capacity` of
// them go to `chars`; returns how many.
inline size_t ReadLineInto(LineInput& in, char* chars, size_t capacity) {
  if (in.open && SettleBufferedLineFeed(in) && in.position < in.stop) {
    const char* start = in.buffer + in.position;
    const char* cr = static_cast<const char*>(std::memchr(start, 13, in.stop - in.position));
    if (cr != nullptr && static_cast<size_t>(cr - start) <= capacity) {
      size_t length = static_cast<size_t>(cr - start);
      in.position = static_cast<uint8_t>(in.position + length + 1);
      in.skip_line_feed = true;
      ++in.lines;
      std::memcpy(chars, start, length);
      return length;
    }
  }
  return ReadLineBlockwise(in, chars, capacity);
}

inline bool AtEnd(LineInput& in) {
  if (in.open && SettleBufferedLineFeed(in) && in.position < in.filled) {
    return in.buffer[in.position] == 26;
  }
  return AtEndBlockwise(in);
}

}  // namespace nextlogon
