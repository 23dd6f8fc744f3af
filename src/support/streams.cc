#include "support/streams.h"

#include "host/errors.h"
#include "support/words.h"

namespace nextlogon {
namespace {

const char* StreamName(const RunContext& io, const OutputStream& stream) {
  return &stream == &io.streams.console ? kConsoleName : kOutputName;
}

// A write cut short by a break keeps what it had not sent, so that the
// ending delivers the rest once, not the whole again.
void WriteFailed(RunContext& io, OutputStream& stream, const HostResult& r, const char* bytes,
                 size_t size, size_t done) {
  if (r.stop == Stop::kBreak && done < size) {
    size_t rest = size - done;
    if (rest > sizeof stream.buffer) rest = sizeof stream.buffer;
    std::memmove(stream.buffer, bytes + done, rest);
    stream.used = static_cast<uint8_t>(rest);
  }
  SetIoResult(io, r, StreamName(io, stream));
}

void StreamWrite(RunContext& io, OutputStream& stream, const char* bytes, size_t size) {
  size_t done = 0;
  HostResult r = io.host->Write(stream.info.handle, kStreamPosition, bytes, size, &done);
  if (!r.ok()) WriteFailed(io, stream, r, bytes, size, done);
}

// Statements each of which fits one block.
bool EachFitsABlock(const uint16_t* ends, size_t count, size_t block) {
  // Nearly always all of them together fit.
  if (count == 0 || ends[count - 1] <= block) return true;
  size_t start = 0;
  for (size_t i = 0; i < count; ++i) {
    if (ends[i] - start > block) return false;
    start = ends[i];
  }
  return true;
}

void Deliver(RunContext& io, OutputStream& stream) {
  if (!stream.bound || stream.used == 0) return;
  uint8_t used = stream.used;
  stream.used = 0;
  StreamWrite(io, stream, stream.buffer, used);
}

void WriteLast(Host& host, const OutputStream& stream, std::string_view text) {
  size_t done = 0;
  if (stream.bound) {
    host.Write(stream.info.handle, kStreamPosition, text.data(), text.size(), &done);
  }
}

}  // namespace

void ResetStreams(RunContext& io) {
  io.streams = Streams{};
  io.streams.out = &io.streams.console;
  io.streams.input.name = kInputName;
}

void BindConsole(RunContext& io) {
  OutputStream& c = io.streams.console;
  HostResult r = io.host->OpenStandard(StandardStream::kConsole, &c.info);
  if (!r.ok()) {
    SetIoResult(io, r, kConsoleName);
    return;
  }
  c.info.character_device = true;  // the console is never buffered
  c.bound = true;
  c.used = 0;
}

StepOutcome BindStandardStreams(RunContext& io, const FailurePoint& output_point,
                                const FailurePoint& input_point) {
  Streams& s = io.streams;
  HostResult r = io.host->OpenStandard(StandardStream::kOutput, &s.output.info);
  SetIoResult(io, r, kOutputName);
  if (io.status.pending()) return TakeOutcome(io, output_point);
  Deliver(io, *s.out);
  s.output.bound = true;
  s.output.used = 0;
  s.out = &s.output;

  StreamInfo& in_info = s.input_info;
  r = io.host->OpenStandard(StandardStream::kInput, &in_info);
  SetIoResult(io, r, kInputName);
  if (io.status.pending()) return TakeOutcome(io, input_point);
  s.input.handle = in_info.handle;
  s.input.open = true;
  s.input.caller = true;
  s.input.name = kInputName;
  return StepOutcome{};
}

void PutInBlocks(RunContext& io, std::string_view text) {
  OutputStream& s = *io.streams.out;
  if (!s.bound) {
    SetIoError(io, kFileNotOpen, DefaultReason(kFileNotOpen), kOutputName);
    return;
  }
  while (!text.empty() && !io.status.pending()) {
    size_t room = sizeof s.buffer - s.used;
    size_t n = text.size() < room ? text.size() : room;
    std::memcpy(s.buffer + s.used, text.data(), n);
    s.used = static_cast<uint8_t>(s.used + n);
    text.remove_prefix(n);
    if (s.used == sizeof s.buffer) Deliver(io, s);
  }
}

void PutNumber(RunContext& io, int64_t n) {
  char room[24];
  char* end = room + sizeof room;
  char* start = FormatDecimal(n, end);
  Put(io, std::string_view(start, static_cast<size_t>(end - start)));
}

void DeliverStatement(RunContext& io) {
  if (!io.status.pending()) Deliver(io, *io.streams.out);
}

void DeliverOutput(RunContext& io) { Deliver(io, *io.streams.out); }

void WriteEachStatement(RunContext& io, const char* bytes, const uint16_t* ends, size_t count) {
  OutputStream& s = *io.streams.out;
  // Statements that each fit one block, with nothing pending before them,
  // are each one write call of their own either way: they are sent from
  // where they were put together, all in one call to the platform.
  if (s.bound && s.used == 0 && !io.status.pending() &&
      EachFitsABlock(ends, count, sizeof s.buffer)) {
    size_t done = 0;
    HostResult r = io.host->WriteEach(s.info.handle, bytes, ends, count, &done);
    if (!r.ok()) {
      // The statement it stopped in: what of it went, and what is left.
      size_t start = 0;
      size_t i = 0;
      while (i + 1 < count && ends[i] <= done) start = ends[i++];
      WriteFailed(io, s, r, bytes + start, ends[i] - start, done - start);
    }
    return;
  }
  size_t start = 0;
  // A failure sends nothing more.
  for (size_t i = 0; i < count && !io.status.pending(); ++i) {
    std::string_view statement(bytes + start, ends[i] - start);
    start = ends[i];
    // A statement that fits one block, with nothing pending before it, is
    // one write call of its own either way: it is sent from where it was
    // put together.
    if (s.bound && s.used == 0 && statement.size() <= sizeof s.buffer) {
      if (!statement.empty()) StreamWrite(io, s, statement.data(), statement.size());
      continue;
    }
    PutInBlocks(io, statement);
    DeliverStatement(io);
  }
}

StepOutcome ReadReply(RunContext& io, size_t capacity, const FailurePoint& prompt,
                      const FailurePoint& reply, Text* line) {
  // The caller must see the prompt that the reply answers.
  DeliverOutput(io);
  if (io.status.pending()) return TakeOutcome(io, prompt);
  LineInput& in = io.streams.input;
  if (in.open) {
    bool ended = AtEnd(io, in);
    if (io.status.pending()) return TakeOutcome(io, reply);
    // A caller who has gone can never answer; waiting would spin for ever.
    if (ended) {
      SetIoResult(
          io,
          HostStop(Stop::kHangUp, in.data_ended ? "end of data" : "byte 26, the end of the data"),
          in.name);
      return TakeOutcome(io, reply);
    }
  }
  *line = ReadLine(io, in, capacity);
  if (io.status.pending()) return TakeOutcome(io, reply);
  // A reply counts only once the caller has ended it with Enter: the end of
  // the data (or a byte 26) before it is a hang-up on every kind of link,
  // not a choice.
  if (in.open && !in.skip_line_feed) {
    SetIoResult(io,
                HostStop(Stop::kHangUp,
                         in.data_ended ? "end of data before Enter" : "byte 26 before Enter"),
                in.name);
  }
  return TakeOutcome(io, reply);
}

void DeliverPending(RunContext& io) {
  ClearIo(io);
  Deliver(io, *io.streams.out);
  // A break that cut this very delivery short left the rest behind.
  ClearIo(io);
  Deliver(io, *io.streams.out);
  ClearIo(io);
}

void WriteToCaller(RunContext& io, std::string_view text) {
  StreamInfo output = io.streams.output.info;
  // The caller's side is reached even before the streams are bound (a full
  // console before them).
  if (io.streams.output.bound || io.host->OpenStandard(StandardStream::kOutput, &output).ok()) {
    size_t done = 0;
    io.host->Write(output.handle, kStreamPosition, text.data(), text.size(), &done);
  }
}

void WriteToConsole(RunContext& io, std::string_view text) {
  // The console may not be bound yet: nothing may have been shown there.
  if (!io.streams.console.bound) BindConsole(io);
  ClearIo(io);
  WriteLast(*io.host, io.streams.console, text);
}

}  // namespace nextlogon
