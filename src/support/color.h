// Colour for the caller: ANSI select-graphic-rendition sequences, written
// only when the caller's terminal understands them.
#pragma once

#include <string_view>

#include "support/runtime.h"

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

// One write statement: the sequence, when the caller's terminal takes
// sequences (`ansi_enabled`); a failure is `point`'s. Inline, so that the
// sequence is copied as the constant it is.
inline void SetColor(RunIo& io, std::string_view sequence, bool ansi_enabled,
                     const FailurePoint& point) {
  if (!ansi_enabled) return;
  Put(io, sequence);
  EndWrite(io, point);
}

}  // namespace nextlogon
