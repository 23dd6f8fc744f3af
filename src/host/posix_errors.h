// How this platform's errno values become the door's run-time error numbers.
#pragma once

#include "host/host.h"

namespace nextlogon {

int ErrorNumberFromErrno(int error);
// On the caller's streams these end the call, not the run with an error.
bool IsHangUpErrno(int error);
// The failure `error` names, in the system's own words.
HostResult FromErrno(int error);

}  // namespace nextlogon
