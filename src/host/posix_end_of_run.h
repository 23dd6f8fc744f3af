// The end of a run on the POSIX platform: what the door wrote to the
// caller's terminal or socket is given a little time to reach the caller
// before the process ends and the board takes the line back.
#pragma once

#include "host/posix_signals.h"
#include "host/posix_streams.h"

namespace nextlogon {

// Waits, at most a few seconds and never past the idle limit or the call's
// deadline, until the caller has what was written to standard output; a
// break cuts the wait short. A run on its way out after a stop does not
// wait: the line has gone, the board wants the node back, or the caller
// took nothing for the idle limit or ran out of time.
void WaitUntilOutputSent(PosixSignals& signals, const IdleClock& idle);

}  // namespace nextlogon
