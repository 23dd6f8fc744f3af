// Failures as the POSIX platform reports them.
#include <string.h>

#include "fake_host.h"
#include "host/posix_errors.h"

namespace nextlogon::testing {

Fault FaultWithErrno(size_t call_index, int error, bool persistent) {
  return Fault{
      call_index, ErrorNumberFromErrno(error), false, strerrordesc_np(error), IsHangUpErrno(error),
      persistent};
}

}  // namespace nextlogon::testing
