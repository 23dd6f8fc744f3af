/*
 * Default answers for platforms without drive letters or socket handles, and a WriteEach built on
 * the virtual Write, so that an override of Write serves statements too.
 */
#include "host/host.h"

#include <cstdlib>

#include "host/errors.h"

namespace nextlogon {
HostResult Host::DriveDirectory(char, char*, size_t) {
  return HostError(kInvalidDrive, DefaultReason(kInvalidDrive));
}

HostResult Host::WriteEach(int handle, const char* bytes, const uint16_t* ends, size_t count,
                           size_t* done) {
  *done = 0;
  for (size_t i = 0; i < count; ++i) {
    size_t start = i == 0 ? 0 : ends[i - 1];
    // With ends {3, 3, 8} the second statement is empty and makes no Write; the others send bytes
    // 0-2 and 3-7.
    if (ends[i] == start) continue;
    size_t went = 0;
    HostResult r = Write(handle, kStreamPosition, bytes + start, ends[i] - start, &went);
    *done += went;
    if (!r.ok()) return r;
  }
  return HostOk();
}

HostResult Host::UseCallerSocket(uint64_t number) { return CheckCallerSocket(number); }

HostResult Host::CheckCallerSocket(uint64_t) {
  return HostError(kInvalidHandle,
                   "this platform takes no socket handle: the caller's connection is standard "
                   "input and output");
}

}  // namespace nextlogon
