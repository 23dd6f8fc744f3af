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

// Binds the local console (the output stream until BindStandardStreams);
// a failure is left pending.
void BindConsole(RunContext& io);
// The caller's output, then input; a failure is the outcome of the step at
// `output_point` or `input_point`.
StepOutcome BindStandardStreams(RunContext& io, const FailurePoint& output_point,
                                const FailurePoint& input_point);

// Write statements: items in order, then EndWrite, which delivers them when
// the stream is a character device. A failure is left pending, and nothing
// more is sent until it is taken: a step takes it once, at its end.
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
void DeliverStatement(RunContext& io);
// Only a character device needs more than this test.
inline void EndWrite(RunContext& io) {
  if (io.streams.out->info.character_device) DeliverStatement(io);
}
void DeliverOutput(RunContext& io);

// Statements put together before they are written (the screen writer,
// support/screen_writer.h): `count` of them, one after another in `bytes`,
// the i-th ending at ends[i]. Sends exactly what each followed by
// EndWrite would, in the same write calls. Only on a character device is
// the end of a statement seen; elsewhere the bytes of all of them fill the
// same blocks as one item, and a failure in the middle stops the copying
// just as it stops the statements after it.
void WriteEachStatement(RunContext& io, const char* bytes, const uint16_t* ends, size_t count);
inline void WriteStatements(RunContext& io, const char* bytes, const uint16_t* ends, size_t count) {
  if (count == 0) return;
  if (io.streams.out->info.character_device) {
    WriteEachStatement(io, bytes, ends, count);
    return;
  }
  Put(io, std::string_view(bytes, ends[count - 1]));
}

// The caller's reply, one line by the line rules, in `line`, after what is
// pending is delivered (a failure there is `prompt`'s, one of the reply's
// `reply`'s). When no reply can come any more (the data has ended) the
// outcome is a stop, as after a hang-up.
StepOutcome ReadReply(RunContext& io, size_t capacity, const FailurePoint& prompt,
                      const FailurePoint& reply, Text* line);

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
