// The standard streams: the local console, the caller's output with its
// write statements, and the caller's input with the reply.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "support/failure.h"
#include "support/line_reader.h"
#include "support/short_string.h"

namespace nextlogon {

struct OutputStream {
  StreamInfo info;
  bool bound;
  uint8_t used;
  char buffer[kStreamBufferSize];
};

struct Streams {
  OutputStream console;
  OutputStream output;
  OutputStream* out;  // where write statements go: the console until bound
  LineInput input;
  StreamInfo input_info;  // what the platform told of the caller's input
};

extern Streams g_streams;

// Forgets the streams (for tests, between runs); statements go to the
// console until BindStandardStreams.
void ResetStreams();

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
  OutputStream& s = *g_streams.out;
  if (s.bound && !g_io.pending() && text.size() < sizeof s.buffer - s.used) {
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
  if (g_streams.out->info.character_device || g_io.pending()) DeliverStatement(point);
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
  if (g_streams.out->info.character_device) {
    WriteEachStatement(run, count, point);
    return;
  }
  Put(std::string_view(run.bytes, run.ends[count - 1]));
  EndWrite(point);
}

// The caller's reply, one line by the line rules, after what is pending is
// delivered (a failure there is `prompt`'s). When no reply can come any
// more (the data has ended) the run stops as after a hang-up.
Text ReadReply(size_t capacity, const FailurePoint& prompt, const FailurePoint& reply);

// ---- the last words of a run, for an ending

// What is pending on the output stream, delivered as far as it goes; a
// failure then changes nothing.
void DeliverPending();
// `text` on the caller's side (bound first if it is not yet) or on the
// console, past any buffer; a failure then changes nothing.
void WriteToCaller(std::string_view text);
void WriteToConsole(std::string_view text);

inline constexpr const char kOutputName[] = "standard output";
inline constexpr const char kInputName[] = "standard input";
inline constexpr const char kConsoleName[] = "the console";

}  // namespace nextlogon
