#include "support/line_reader.h"

#include "host/errors.h"
#include "support/run_context.h"

namespace nextlogon {
namespace {

// The next byte, or -1 at the end of the data or after a failed read.
int Peek(RunContext& io, LineInput& in) {
  if (in.position < in.filled) return static_cast<unsigned char>(in.buffer[in.position]);
  if (in.data_ended || io.status.pending()) return -1;
  size_t got = 0;
  HostResult r = io.host->Read(in.handle, in.positioned ? in.file_position : kStreamPosition,
                               in.buffer, sizeof in.buffer, &got);
  if (!r.ok()) {
    SetIoResult(io, r, in.name);
    return -1;
  }
  if (got == 0) {
    in.data_ended = true;
    return -1;
  }
  in.file_position += got;
  in.position = 0;
  in.filled = static_cast<uint8_t>(got);
  // Byte 26 is looked for once per block, not once per line.
  const void* eof = std::memchr(in.buffer, 26, got);
  in.stop = static_cast<uint8_t>(eof != nullptr ? static_cast<const char*>(eof) - in.buffer
                                                : static_cast<ptrdiff_t>(got));
  return static_cast<unsigned char>(in.buffer[0]);
}

// SettleBufferedLineFeed, reading the byte when it is not there yet.
void SettleLineFeed(RunContext& io, LineInput& in) {
  if (SettleBufferedLineFeed(in)) return;
  in.skip_line_feed = false;
  if (Peek(io, in) == 10) ++in.position;
}

// The rest of a line past what is taken of it is looked through, not
// read a block at a time: a line of gigabytes costs what the disk takes to
// give it. The next read starts at the line's end (its CR or a byte 26).
void SkipRestOfLine(RunContext& io, LineInput& in) {
  char chunk[64 * 1024];
  in.position = 0;
  in.filled = 0;
  in.stop = 0;
  for (;;) {
    size_t got = 0;
    HostResult r = io.host->Read(in.handle, in.file_position, chunk, sizeof chunk, &got);
    if (!r.ok()) {
      SetIoResult(io, r, in.name);
      return;
    }
    if (got == 0) {
      in.data_ended = true;
      return;
    }
    const char* cr = static_cast<const char*>(std::memchr(chunk, 13, got));
    size_t look = cr != nullptr ? static_cast<size_t>(cr - chunk) : got;
    const char* eof = static_cast<const char*>(std::memchr(chunk, 26, look));
    const char* end = eof != nullptr ? eof : cr;
    if (end != nullptr) {
      in.file_position += static_cast<uint64_t>(end - chunk);
      return;
    }
    in.file_position += got;
  }
}

bool CheckOpen(RunContext& io, LineInput& in) {
  if (in.open) return true;
  SetIoError(io, kFileNotOpen, DefaultReason(kFileNotOpen), in.name);
  return false;
}

}  // namespace

Text ReadLine(RunContext& io, LineInput& in, size_t capacity) {
  Text line;
  line.length = static_cast<uint8_t>(
      ReadLineInto(io, in, line.chars, capacity < Text::kCapacity ? capacity : Text::kCapacity));
  return line;
}

size_t ReadLineBlockwise(RunContext& io, LineInput& in, char* chars, size_t capacity) {
  if (!CheckOpen(io, in)) return 0;
  SettleLineFeed(io, in);
  // The line's characters a buffer at a time, up to its carriage return or
  // a byte 26; those beyond the capacity are skipped. What a check tells
  // the sysop (lines, a line cut short) is counted only where the reading
  // branches anyway, so that a run pays next to nothing for it. The
  // characters are copied last: a copy could be to anywhere, so what is
  // read from the input after it would have to be read again.
  size_t have = 0;
  while (Peek(io, in) >= 0) {
    // The reading never passes a byte 26: `stop` is at or after `position`.
    size_t position = in.position;
    const char* start = in.buffer + position;
    size_t before_stop = in.stop - position;
    const char* cr = static_cast<const char*>(std::memchr(start, 13, before_stop));
    size_t length = cr != nullptr ? static_cast<size_t>(cr - start) : before_stop;
    size_t take = length < capacity - have ? length : capacity - have;
    if (take != length) in.cut_line = in.lines;
    if (cr != nullptr) {
      in.position = static_cast<uint8_t>(position + length + 1);
      in.skip_line_feed = true;
      ++in.lines;
      std::memcpy(chars + have, start, take);
      return have + take;
    }
    in.position = static_cast<uint8_t>(position + length);
    bool at_eof_byte = in.stop != in.filled;
    std::memcpy(chars + have, start, take);
    have += take;
    if (at_eof_byte) break;
    if (have == capacity && in.positioned) SkipRestOfLine(io, in);
    // The line goes on in the next block.
  }
  // Byte 26 or the data's end: a line only when it holds characters.
  if (have != 0) ++in.lines;
  return have;
}

bool AtEndBlockwise(RunContext& io, LineInput& in) {
  if (!CheckOpen(io, in)) return true;
  SettleLineFeed(io, in);
  int c = Peek(io, in);
  return c < 0 || c == 26;
}

}  // namespace nextlogon
