// Colour for the caller: ANSI select-graphic-rendition sequences, written
// only when the caller's terminal understands them (ScreenWriter::Color,
// support/screen_writer.h).
#pragma once

#include <string_view>

namespace nextlogon {

// The renditions the screen uses, as the whole sequences sent: ESC "["
// code "m". Nothing ever resets them.
namespace ColorCode {
inline constexpr std::string_view kBold = "\x1b[1m";
inline constexpr std::string_view kRed = "\x1b[31m";
inline constexpr std::string_view kGreen = "\x1b[32m";
inline constexpr std::string_view kYellow = "\x1b[33m";
inline constexpr std::string_view kBlue = "\x1b[34m";
inline constexpr std::string_view kMagenta = "\x1b[35m";
inline constexpr std::string_view kCyan = "\x1b[36m";
inline constexpr std::string_view kWhite = "\x1b[37m";
}  // namespace ColorCode

}  // namespace nextlogon
