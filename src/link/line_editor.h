// The caller's reply, one byte at a time: where Enter is, on every link,
// and on a link where the door echoes (a terminal it made raw, a telnet
// connection) the editing the caller does and the echo that shows it. No
// system's types: every platform's caller is read the same way.
#pragma once

#include <cstddef>
#include <cstdint>

namespace nextlogon {

inline constexpr size_t kMaxEditedLine = 255;  // the longest reply the door reads

struct LineEditor {
  char line[kMaxEditedLine + 1];  // the bytes taken, then the carriage return
  size_t length = 0;              // bytes taken so far
  // The most characters the line may show: a reply that wrapped onto a
  // second row could not be blanked from the row the prompt is repeated
  // on. Set by StartLine; 0 means kMaxEditedLine.
  size_t room = 0;
  size_t left_on_screen = 0;  // characters of the last ended line, still shown
  bool after_cr = false;      // the last byte was a carriage return
  // A link where the caller's own side edits and shows what is typed (a
  // pipe or socket a board relays through): only Enter is looked for, and
  // every other byte is the reply's as it came.
  bool plain = false;
  uint8_t escape = 0;  // where in an escape sequence the input stands
};

// Takes one byte the caller sent. `echo` receives what the caller's screen
// must show for it (at most kMaxEchoPerByte bytes). True when the byte ended
// the line; `line` then holds it with its carriage return, `length` + 1
// bytes.
//
// - CR ends the line; the LF or NUL right after a CR is the same Enter (a
//   telnet client's CR NUL, a CR LF). Where the door edits, so does a line
//   feed that does not follow a CR (a terminal whose Enter sends LF, or
//   type-ahead the board's cooked mode turned into LF).
// - On a plain link, nothing else is looked at: each other byte is taken,
//   up to kMaxEditedLine of them, and nothing is echoed.
// - Backspace (8) and DEL (127) take back the last character: a UTF-8
//   character's bytes go together, as one character goes on the screen.
// - An escape sequence (ESC [ ... final byte, ESC O x, a lone ESC) is taken
//   whole and dropped: an arrow key is no part of a reply.
// - Other control bytes are dropped; printable bytes (32 to 126, 128 to
//   255) are taken and echoed, up to kMaxEditedLine of them.
inline constexpr size_t kMaxEchoPerByte = 3;
bool EditByte(LineEditor& editor, unsigned char byte, char* echo, size_t* echo_size);

// Starts the next line, which may show at most `room` characters (0: up to
// kMaxEditedLine). A line that ended is still on the caller's screen,
// after the repeated prompt that has been written over its start: `out`
// receives the bytes that blank it and bring the cursor back, one space and
// one backspace per character (at most 2 * kMaxEditedLine).
size_t StartLine(LineEditor& editor, size_t room, char* out);

// How many characters `length` bytes of a reply show as: a well-formed
// UTF-8 sequence is one character; any other byte is one of its own (a
// CP437 terminal's 8-bit bytes among them).
size_t CharacterCount(const char* bytes, size_t length);

}  // namespace nextlogon
