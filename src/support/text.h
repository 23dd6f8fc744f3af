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

// The text without its characters of codes 0 to 31.
Text StripControl(const Text& text);
// The same rule from `from` to `to`, keeping at most `capacity` characters;
// returns how many it kept. `to` may be `from` itself: a character is
// written only where one has been read already.
size_t StripControlInto(const char* from, size_t length, char* to, size_t capacity);

// The text behind enough spaces (taken from PadSpaces) to centre it in a
// 40-column field.
Text CenterText(const Text& text);
// Those spaces alone, for a text of `length` characters: the screen puts
// them before the text instead of copying the text to centre it.
std::string_view CenterPadding(size_t length);

// 42 spaces, built once at the start of the run.
void BuildPadSpaces();
const ShortString<kPadWidth>& PadSpaces();

}  // namespace nextlogon
