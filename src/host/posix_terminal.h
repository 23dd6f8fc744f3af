// The caller's terminal: its modes for the run (the door edits the reply
// itself, host/line_editor.h).
#pragma once

#include <cstddef>

#include "host/line_editor.h"

namespace nextlogon {

// Sets the terminal on standard input for the run, if it is one and the
// process is in its foreground; keeps its modes to restore them (the first
// ones found, when set up again). False when the terminal was not set.
bool SetUpCallerTerminal();
// Puts back the modes found.
void RestoreCallerTerminal();

}  // namespace nextlogon
