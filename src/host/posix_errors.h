// How this platform's errno values become the door's run-time error numbers.
#pragma once

namespace nextlogon {

int ErrorNumberFromErrno(int error);

}  // namespace nextlogon
