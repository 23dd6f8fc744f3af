#include "host/host.h"

#include <cstdlib>

#include "host/errors.h"

namespace nextlogon {
HostResult Host::DriveDirectory(char, char*, size_t) {
  return HostError(kInvalidDrive, DefaultReason(kInvalidDrive));
}

HostResult Host::UseCallerSocket(uint64_t number) { return CheckCallerSocket(number); }

HostResult Host::CheckCallerSocket(uint64_t) {
  return HostError(kInvalidHandle,
                   "this platform takes no socket handle: the caller's connection is standard "
                   "input and output");
}

}  // namespace nextlogon
