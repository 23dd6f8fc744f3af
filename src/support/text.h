// Text shaping for what the caller sees. Letters are the ASCII letters only;
// bytes 128 to 255 are never changed.
#pragma once

#include "host/ascii.h"
#include "support/short_string.h"

namespace nextlogon {

inline constexpr size_t kPadWidth = 42;
inline constexpr int kCenterField = 40;  // a 40-column field, not the screen

// The first character and every character after a space upper-cased, all
// others lower-cased. Only the space separates words.
Text TitleCase(const Text& text);

// The characters of codes 32 and up from `from` to `to`, in order (those of
// codes 0 to 31 dropped), keeping at most `capacity` of them; returns how
// many it kept. `to` may be `from` itself: a character is written only
// where one has been read already.
size_t StripControlInto(const char* from, size_t length, char* to, size_t capacity);

// The spaces (taken from kPadSpaces) that centre a text of `length`
// characters in a 40-column field: the screen puts them before the text
// instead of copying the text to centre it.
std::string_view CenterPadding(size_t length);

// 42 spaces: a constant of the program, built before any run.
inline constexpr ShortString<kPadWidth> kPadSpaces = [] {
  ShortString<kPadWidth> spaces{};
  spaces.length = kPadWidth;
  for (char& c : spaces.chars) c = ' ';
  return spaces;
}();

}  // namespace nextlogon
