#include "support/streams.h"

#include "host/errors.h"
#include "support/words.h"

namespace nextlogon {

Streams g_streams;

namespace {

const char* StreamName(const OutputStream& stream) {
  return &stream == &g_streams.console ? kConsoleName : kOutputName;
}

// A write cut short by a break keeps what it had not sent, so that the
// ending delivers the rest once, not the whole again.
void StreamWrite(OutputStream& stream, const char* bytes, size_t size) {
  size_t done = 0;
  HostResult r = TheHost().Write(stream.info.handle, kStreamPosition, bytes, size, &done);
  if (r.ok()) return;
  if (r.stop == Stop::kBreak && done < size) {
    size_t rest = size - done;
    if (rest > sizeof stream.buffer) rest = sizeof stream.buffer;
    std::memmove(stream.buffer, bytes + done, rest);
    stream.used = static_cast<uint8_t>(rest);
  }
  SetIoResult(r, StreamName(stream));
}

void Deliver(OutputStream& stream) {
  if (!stream.bound || stream.used == 0) return;
  uint8_t used = stream.used;
  stream.used = 0;
  StreamWrite(stream, stream.buffer, used);
}

void WriteLast(const OutputStream& stream, std::string_view text) {
  size_t done = 0;
  if (stream.bound) {
    TheHost().Write(stream.info.handle, kStreamPosition, text.data(), text.size(), &done);
  }
}

}  // namespace

void ResetStreams() {
  g_streams = Streams{};
  g_streams.out = &g_streams.console;
  g_streams.input.name = kInputName;
}

void BindConsole() {
  OutputStream& c = g_streams.console;
  HostResult r = TheHost().OpenStandard(StandardStream::kConsole, &c.info);
  if (!r.ok()) {
    SetIoResult(r, kConsoleName);
    return;
  }
  c.info.character_device = true;  // the console is never buffered
  c.bound = true;
  c.used = 0;
}

void BindStandardStreams(const FailurePoint& output_point, const FailurePoint& input_point) {
  Streams& s = g_streams;
  HostResult r = TheHost().OpenStandard(StandardStream::kOutput, &s.output.info);
  SetIoResult(r, kOutputName);
  CheckIo(output_point);
  Deliver(*s.out);
  s.output.bound = true;
  s.output.used = 0;
  s.out = &s.output;

  StreamInfo& in_info = s.input_info;
  r = TheHost().OpenStandard(StandardStream::kInput, &in_info);
  SetIoResult(r, kInputName);
  CheckIo(input_point);
  s.input.handle = in_info.handle;
  s.input.open = true;
  s.input.caller = true;
  s.input.name = kInputName;
}

void PutInBlocks(std::string_view text) {
  OutputStream& s = *g_streams.out;
  if (!s.bound) {
    SetIoError(kFileNotOpen, DefaultReason(kFileNotOpen), kOutputName);
    return;
  }
  while (!text.empty() && !g_io.pending()) {
    size_t room = sizeof s.buffer - s.used;
    size_t n = text.size() < room ? text.size() : room;
    std::memcpy(s.buffer + s.used, text.data(), n);
    s.used = static_cast<uint8_t>(s.used + n);
    text.remove_prefix(n);
    if (s.used == sizeof s.buffer) Deliver(s);
  }
}

void PutNumber(int64_t n) {
  char room[24];
  char* end = room + sizeof room;
  char* start = FormatDecimal(n, end);
  Put(std::string_view(start, static_cast<size_t>(end - start)));
}

void DeliverStatement(const FailurePoint& point) {
  OutputStream& s = *g_streams.out;
  if (s.info.character_device && !g_io.pending()) Deliver(s);
  CheckIo(point);
}

void DeliverOutput() { Deliver(*g_streams.out); }

char* AppendNumber(char* at, int64_t n) {
  // A screen's numbers are its entries': one digit or two.
  if (n >= 0 && n < 10) {
    *at = static_cast<char>('0' + n);
    return at + 1;
  }
  if (n >= 10 && n < 100) {
    at[0] = static_cast<char>('0' + n / 10);
    at[1] = static_cast<char>('0' + n % 10);
    return at + 2;
  }
  char room[24];
  char* end = room + sizeof room;
  char* start = FormatDecimal(n, end);
  std::memcpy(at, start, static_cast<size_t>(end - start));
  return at + (end - start);
}

void WriteEachStatement(const StatementRun& run, size_t count, const FailurePoint& point) {
  OutputStream& s = *g_streams.out;
  size_t start = 0;
  for (size_t i = 0; i < count; ++i) {
    std::string_view statement(run.bytes + start, run.ends[i] - start);
    start = run.ends[i];
    // A statement that fits one block, with nothing pending before it, is
    // one write call of its own either way: it is sent from the run.
    if (s.bound && s.used == 0 && !g_io.pending() && statement.size() <= sizeof s.buffer) {
      if (!statement.empty()) StreamWrite(s, statement.data(), statement.size());
      CheckIo(point);
      continue;
    }
    Put(statement);
    EndWrite(point);
  }
}

Text ReadReply(size_t capacity, const FailurePoint& prompt, const FailurePoint& reply) {
  // The caller must see the prompt that the reply answers.
  DeliverOutput();
  CheckIo(prompt);
  LineInput& in = g_streams.input;
  if (in.open) {
    bool ended = AtEnd(in);
    CheckIo(reply);
    // A caller who has gone can never answer; waiting would spin for ever.
    if (ended) {
      SetIoResult(
          HostStop(Stop::kHangUp, in.data_ended ? "end of data" : "byte 26, the end of the data"),
          in.name);
      CheckIo(reply);
    }
  }
  Text line = ReadLine(in, capacity);
  CheckIo(reply);
  return line;
}

void DeliverPending() {
  ClearIo();
  Deliver(*g_streams.out);
  // A break that cut this very delivery short left the rest behind.
  ClearIo();
  Deliver(*g_streams.out);
  ClearIo();
}

void WriteToCaller(std::string_view text) {
  StreamInfo output = g_streams.output.info;
  // The caller's side is reached even before the streams are bound (a full
  // console before them).
  if (g_streams.output.bound || TheHost().OpenStandard(StandardStream::kOutput, &output).ok()) {
    size_t done = 0;
    TheHost().Write(output.handle, kStreamPosition, text.data(), text.size(), &done);
  }
}

void WriteToConsole(std::string_view text) {
  // The console may not be bound yet: nothing may have been shown there.
  if (!g_streams.console.bound) BindConsole();
  ClearIo();
  WriteLast(g_streams.console, text);
}

}  // namespace nextlogon
