// The caller's terminal: its modes for the run (the door edits the reply
// itself, host/line_editor.h).
#pragma once

#include <cstddef>

#include "host/line_editor.h"

namespace nextlogon {

// Sets the terminal on standard input for the run, if it is one; keeps its
// modes to restore them. False when standard input is not a terminal.
bool SetUpCallerTerminal();
// Puts back the modes found; safe inside a signal handler.
void RestoreCallerTerminal();

}  // namespace nextlogon
