// The standard streams: the local console, the caller's output with its
// write statements, and the caller's input with the reply.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "support/failure.h"
#include "support/run_context.h"
#include "support/short_string.h"

namespace nextlogon {

// Sets the run's streams up as a run starts with them: nothing bound, and
// statements going to the console until BindStandardStreams.
void ResetStreams(RunContext& io);

// Binds the local console (the output stream until BindStandardStreams).
void BindConsole(RunContext& io);
void BindStandardStreams(RunContext& io, const FailurePoint& output_point,
                         const FailurePoint& input_point);

// Write statements: items in order, then EndWrite, which delivers them when
// the stream is a character device and checks the outcome.
void PutInBlocks(RunContext& io, std::string_view text);

// Nearly every item fits in the block being filled, and most are constants
// of a few bytes: copied here, they cost a few instructions instead of a
// call. The rest (a full block, an unbound or failed stream) takes the call.
inline void Put(RunContext& io, std::string_view text) {
  OutputStream& s = *io.streams.out;
  if (s.bound && !io.status.pending() && text.size() < sizeof s.buffer - s.used) {
    std::memcpy(s.buffer + s.used, text.data(), text.size());
    s.used = static_cast<uint8_t>(s.used + text.size());
    return;
  }
  PutInBlocks(io, text);
}

inline void PutChar(RunContext& io, char c) { Put(io, std::string_view(&c, 1)); }
void PutNumber(RunContext& io, int64_t n);
inline void PutLineEnd(RunContext& io) { Put(io, "\r\n"); }
void DeliverStatement(RunContext& io, const FailurePoint& point);
// Only a character device or a failure needs more than this test.
inline void EndWrite(RunContext& io, const FailurePoint& point) {
  if (io.streams.out->info.character_device || io.status.pending()) DeliverStatement(io, point);
}
void DeliverOutput(RunContext& io);

// Statements put together before they are written (the screen writer,
// support/screen_writer.h): `count` of them, one after another in `bytes`,
// the i-th ending at ends[i]. Sends exactly what each followed by
// EndWrite(point) would, in the same write calls. Only on a character
// device is the end of a statement seen; elsewhere the bytes of all of them
// fill the same blocks as one item, and a failure in the middle stops the
// copying just as it stops the statements after it: the EndWrite then
// reports it.
void WriteEachStatement(RunContext& io, const char* bytes, const uint16_t* ends, size_t count,
                        const FailurePoint& point);
inline void WriteStatements(RunContext& io, const char* bytes, const uint16_t* ends, size_t count,
                            const FailurePoint& point) {
  if (count == 0) return;
  if (io.streams.out->info.character_device) {
    WriteEachStatement(io, bytes, ends, count, point);
    return;
  }
  Put(io, std::string_view(bytes, ends[count - 1]));
  EndWrite(io, point);
}

// The caller's reply, one line by the line rules, after what is pending is
// delivered (a failure there is `prompt`'s). When no reply can come any
// more (the data has ended) the run stops as after a hang-up.
Text ReadReply(RunContext& io, size_t capacity, const FailurePoint& prompt,
               const FailurePoint& reply);

// ---- the last words of a run, for an ending

// What is pending on the output stream, delivered as far as it goes; a
// failure then changes nothing.
void DeliverPending(RunContext& io);
// `text` on the caller's side (bound first if it is not yet) or on the
// console, past any buffer; a failure then changes nothing.
void WriteToCaller(RunContext& io, std::string_view text);
void WriteToConsole(RunContext& io, std::string_view text);

inline constexpr const char kOutputName[] = "standard output";
inline constexpr const char kInputName[] = "standard input";
inline constexpr const char kConsoleName[] = "the console";

}  // namespace nextlogon
