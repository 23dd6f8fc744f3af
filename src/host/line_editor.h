// The door's own editing of the caller's reply, on a link where the door
// echoes (a terminal, a telnet connection): the line the caller meant, one
// byte at a time, with the echo that shows it. No system's types: every
// platform edits the same way.
#pragma once

#include <cstddef>
#include <cstdint>

namespace nextlogon {

inline constexpr size_t kMaxEditedLine = 255;  // the longest reply the door reads

struct LineEditor {
  char line[kMaxEditedLine + 1];  // the bytes taken, then the carriage return
  size_t length;                  // bytes taken so far
  size_t left_on_screen;          // characters of the last ended line, still shown
  bool after_cr;                  // the last byte was a carriage return
  uint8_t escape;                 // where in an escape sequence the input stands
};

// Takes one byte the caller sent. `echo` receives what the caller's screen
// must show for it (at most kMaxEchoPerByte bytes). True when the byte ended
// the line; `line` then holds it with its carriage return, `length` + 1
// bytes.
//
// - CR ends the line, and so does a line feed that does not follow a CR (a
//   terminal whose Enter sends LF, or type-ahead the board's cooked mode
//   turned into LF); the LF or NUL right after a CR is the same Enter.
// - Backspace (8) and DEL (127) take back the last character: a UTF-8
//   character's bytes go together, as one character goes on the screen.
// - An escape sequence (ESC [ ... final byte, ESC O x, a lone ESC) is taken
//   whole and dropped: an arrow key is no part of a reply.
// - Other control bytes are dropped; printable bytes (32 to 126, 128 to
//   255) are taken and echoed, up to kMaxEditedLine of them.
inline constexpr size_t kMaxEchoPerByte = 3;
bool EditByte(LineEditor& editor, unsigned char byte, char* echo, size_t* echo_size);

// Starts the next line. A line that ended is still on the caller's screen,
// after the repeated prompt that has been written over its start: `out`
// receives the bytes that blank it and bring the cursor back, one space and
// one backspace per character (at most 2 * kMaxEditedLine).
size_t StartLine(LineEditor& editor, char* out);

// How many characters `length` bytes of a reply show as: a well-formed
// UTF-8 sequence is one character; any other byte is one of its own (a
// CP437 terminal's 8-bit bytes among them).
size_t CharacterCount(const char* bytes, size_t length);

}  // namespace nextlogon
