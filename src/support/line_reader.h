// The line rules, over a line file or the caller's input: characters up to
// a carriage return, byte 26 or the end of the data; the rest of a long
// line skipped; one line feed after a carriage return skipped.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "support/short_string.h"

namespace nextlogon {

struct RunContext;

inline constexpr size_t kStreamBufferSize = 128;

struct LineInput {
  int handle;
  bool open;
  bool skip_line_feed;  // a carriage return was taken (Enter, on the caller's); a line feed may
                        // follow
  // The caller's input: its replies come whole from the caller's link,
  // which has taken Enter's second byte already.
  bool caller;
  bool data_ended;
  uint8_t position;
  uint8_t filled;
  uint8_t stop;  // the first byte 26 of the buffer, or `filled`: nothing past it is read
  char buffer[kStreamBufferSize];
  const char* name;
  // A file is read at positions of its own, so that the rest of a long
  // line can be looked through in big reads and its end read again as any
  // block is; the caller's input is read where it stands.
  bool positioned;
  uint64_t file_position;  // of the next read
  // What the reading met, for a check that explains a file to the sysop.
  uint32_t lines;     // lines read that the data held (not at its end or at 26)
  uint32_t cut_line;  // of those, the last that went on past its capacity,
                      // counted from 0 (0 too while none has)
};

// A failed read is left pending in `io` and ends the line.
Text ReadLine(RunContext& io, LineInput& input, size_t capacity);

// Nearly every line of a file is whole in the buffer already, after the
// line feed that ended the one before: ReadLineInto and AtEnd (below) take
// those in place, and leave the rest to these, which read a buffer at a time.
size_t ReadLineBlockwise(RunContext& io, LineInput& input, char* chars, size_t capacity);
bool AtEndBlockwise(RunContext& io, LineInput& input);

// The line feed after a carriage return is skipped only when the next read
// or end test needs the next byte anyway, so nobody waits for a byte that an
// interactive caller has not sent. False when that byte is not in the
// buffer yet.
inline bool SettleBufferedLineFeed(LineInput& in) {
  if (!in.skip_line_feed) return true;
  if (in.position >= in.filled && !in.caller) return false;
  in.skip_line_feed = false;
  if (in.caller) return true;
  if (in.buffer[in.position] == 10) ++in.position;
  return true;
}

// As ReadLine, straight into a text's characters: at most `capacity` of
// them go to `chars`; returns how many.
inline size_t ReadLineInto(RunContext& io, LineInput& in, char* chars, size_t capacity) {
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
  return ReadLineBlockwise(io, in, chars, capacity);
}

inline bool AtEnd(RunContext& io, LineInput& in) {
  if (in.open && SettleBufferedLineFeed(in) && in.position < in.filled) {
    return in.buffer[in.position] == 26;
  }
  return AtEndBlockwise(io, in);
}

}  // namespace nextlogon
