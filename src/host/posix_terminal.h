// The caller's terminal: its modes for the run (the door edits the reply
// itself, link/line_editor.h).
#pragma once

#include <termios.h>

namespace nextlogon {

class PosixTerminal {
 public:
  // Sets the terminal on standard input for the run, if it is one and the
  // process is in its foreground; keeps its modes to restore them (the
  // first ones found, when set up again). With `all_bytes` no byte is a
  // signal or a flow control: a protocol spoken over the terminal gets each
  // of them. False when the terminal was not set.
  bool SetUp(bool all_bytes);
  // Puts back the modes found.
  void Restore();

 private:
  struct termios saved_ = {};
  bool changed_ = false;
};

}  // namespace nextlogon
