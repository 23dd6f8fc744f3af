#include "support/screen_writer.h"

#include "support/streams.h"
#include "support/words.h"

namespace nextlogon {

char* HandOverHeld(RunContext& io, char* at, size_t count) {
  HeldStatements& held = io.held;
  if (count == 0) return at;
  const size_t ended = held.ends[count - 1];
  WriteStatements(io, held.bytes, held.ends, count);
  const size_t begun = static_cast<size_t>(at - held.bytes) - ended;
  if (begun != 0) std::memmove(held.bytes, held.bytes + ended, begun);
  return held.bytes + begun;
}

char* PutPastHeld(RunContext& io, char* at, size_t count, std::string_view text) {
  HeldStatements& held = io.held;
  at = HandOverHeld(io, at, count);
  const size_t room = static_cast<size_t>(held.bytes + sizeof held.bytes - at);
  if (text.size() <= room) {
    if (!text.empty()) std::memcpy(at, text.data(), text.size());
    return at + text.size();
  }
  // A statement longer than the buffer (or the end of sending): what is
  // held of it so far and this piece go to the stream as they come, and
  // the rest of it follows them there, as its bytes one by one would.
  if (at != held.bytes) {
    PutInBlocks(io, std::string_view(held.bytes, static_cast<size_t>(at - held.bytes)));
  }
  PutInBlocks(io, text);
  return held.bytes;
}

char* SendHeld(RunContext& io, char* at, size_t count) {
  HeldStatements& held = io.held;
  at = HandOverHeld(io, at, count);
  if (at != held.bytes) {
    PutInBlocks(io, std::string_view(held.bytes, static_cast<size_t>(at - held.bytes)));
  }
  return held.bytes;
}

char* PutAnyNumber(RunContext& io, char* at, size_t count, int64_t n) {
  char room[24];
  char* end = room + sizeof room;
  char* start = FormatDecimal(n, end);
  return PutPastHeld(io, at, count, std::string_view(start, static_cast<size_t>(end - start)));
}

}  // namespace nextlogon
