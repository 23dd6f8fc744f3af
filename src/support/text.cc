#include "support/text.h"

#include <cstring>

namespace nextlogon {

Text TitleCase(const Text& text) {
  Text result;
  const size_t n = text.size();
  result.length = static_cast<uint8_t>(n);
  bool capitalise = true;
  for (size_t i = 0; i < n; ++i) {
    const char c = text.chars[i];
    result.chars[i] = capitalise ? UpperAscii(c) : LowerAscii(c);
    // A space that is itself capitalised starts no word.
    capitalise = !capitalise && c == ' ';
  }
  return result;
}

size_t StripControlInto(const char* from, size_t length, char* to, size_t capacity) {
  // A board's texts seldom hold a control character: up to the first one,
  // the characters stay as they are.
  const size_t limit = length < capacity ? length : capacity;
  size_t kept = 0;
  while (kept < limit && static_cast<unsigned char>(from[kept]) >= 32) ++kept;
  if (to != from && kept != 0) std::memmove(to, from, kept);
  // Only what is kept is written: in place, the bytes past the new end
  // stay as they were, and a text that runs on into them reads those.
  for (size_t i = kept; i < length && kept < capacity; ++i) {
    if (static_cast<unsigned char>(from[i]) >= 32) to[kept++] = from[i];
  }
  return kept;
}

std::string_view CenterPadding(size_t length) {
  int pad = (kCenterField - static_cast<int>(length)) / 2;
  return pad > 0 ? kPadSpaces.view().substr(0, static_cast<size_t>(pad)) : std::string_view();
}

}  // namespace nextlogon
