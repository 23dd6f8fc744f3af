// How the Windows platform's calls report the system's failures: the
// door's number for each code (windows_errors.h) with the system's own
// words, and the failures the platform words itself.
#pragma once

// Winsock's header must precede windows.h wherever both are seen.
#include <winsock2.h>
// then the rest of the API
#include <windows.h>

#include "host/errors.h"
#include "host/host.h"
#include "host/windows_errors.h"

namespace nextlogon {

// The system's words for its codes, kept until the process ends: a reason
// once handed out stays as it was.
class SystemReasons {
 public:
  const char* Reason(DWORD error);
  HostResult FromError(DWORD error) {
    return HostError(ErrorNumberFromWindowsError(error), Reason(error));
  }

 private:
  ReasonKeeper kept_;
};

inline const HostResult kNotOpen = HostError(kFileNotOpen, DefaultReason(kFileNotOpen));
inline const HostResult kWriteCameShort = HostError(kShortWrite, DefaultReason(kShortWrite));
// A call on the stream that no cancelling got back; the stream is given up.
inline const HostResult kStalled = HostError(kHardwareFailure, "the stream is stalled");

}  // namespace nextlogon
