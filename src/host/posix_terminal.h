// The caller's terminal: its modes for the run, and the door's own editing
// of the reply, so that the line rules see the line the caller meant.
#pragma once

#include <cstddef>

namespace nextlogon {

inline constexpr size_t kMaxEditedLine = 255;  // the longest reply the door reads

// The kernel's line editing is off for the run (it would hand over "5^H2"
// as typed on some terminals, and Enter as a line feed); the door takes one
// byte at a time and edits here.
struct LineEditor {
  char line[kMaxEditedLine + 1];  // the bytes taken, then the carriage return
  size_t length;                  // bytes taken so far
  size_t left_on_screen;          // the last ended line, still shown after the prompt
};

// Takes one byte the caller typed. `echo` receives what the caller's screen
// must show for it (at most kMaxEchoPerByte bytes). True when the byte ended
// the line; `line` then holds it with its carriage return, `length` + 1 bytes.
inline constexpr size_t kMaxEchoPerByte = 3;
bool EditByte(LineEditor& editor, unsigned char byte, char* echo, size_t* echo_size);

// Starts the next line. A line that ended is still on the caller's screen,
// after the repeated prompt that has been written over its start: `out`
// receives the bytes that blank it and bring the cursor back (at most
// 2 * kMaxEditedLine).
size_t StartLine(LineEditor& editor, char* out);

// Sets the terminal on standard input for the run, if it is one; keeps its
// modes to restore them (the first ones found, when set up again). False
// when standard input is not a terminal.
bool SetUpCallerTerminal();
// Puts back the modes found.
void RestoreCallerTerminal();

}  // namespace nextlogon
