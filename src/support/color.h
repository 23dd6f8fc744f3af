// Colour for the caller: ANSI select-graphic-rendition sequences, written
// only when the caller's terminal understands them.
#pragma once

#include <string_view>

namespace nextlogon {

// The rendition parameters the screen uses. Nothing ever resets them.
namespace ColorCode {
inline constexpr std::string_view Bold = "1";
inline constexpr std::string_view Red = "31";
inline constexpr std::string_view Green = "32";
inline constexpr std::string_view Yellow = "33";
inline constexpr std::string_view Blue = "34";
inline constexpr std::string_view Magenta = "35";
inline constexpr std::string_view Cyan = "36";
inline constexpr std::string_view White = "37";
}  // namespace ColorCode

inline constexpr char kEsc = 27;

// Whether colour and screen sequences go to the caller.
bool AnsiEnabled();
void SetAnsiEnabled(bool enabled);

// One write statement: ESC "[" code "m", when AnsiEnabled.
void SetColor(std::string_view code);

}  // namespace nextlogon
