// How this platform's errno values become the door's run-time error numbers.
#pragma once

namespace nextlogon {

int ErrorNumberFromErrno(int error);
// On the caller's streams these end the call, not the run with an error.
bool IsHangUpErrno(int error);

}  // namespace nextlogon
