/*
 * Refuses every write at a file position and every sync with error 5, and passes stream writes on
 * to the wrapped platform.
 */
#include "door/read_only_host.h"

#include "host/errors.h"

namespace nextlogon {

HostResult ReadOnlyHost::Write(int handle, uint64_t position, const void* buffer, size_t size,
                               size_t* done) {
  *done = 0;
  if (position != kStreamPosition) return HostError(kAccessDenied, "the check writes no file");
  return target()->Write(handle, position, buffer, size, done);
}

HostResult ReadOnlyHost::Sync(int) { return HostError(kAccessDenied, "the check writes no file"); }

// A number the run would refuse fails here too.
HostResult ReadOnlyHost::UseCallerSocket(uint64_t number) {
  return target()->CheckCallerSocket(number);
}

}  // namespace nextlogon
