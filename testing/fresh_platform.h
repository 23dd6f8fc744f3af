// The system's own platform for the tests that use it in their own process,
// on systems with POSIX descriptors.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include "host/host.h"

namespace nextlogon::testing {

// The platform as a run finds it, with standard input on /dev/null while
// it starts, so that the test's own terminal is left as it is.
inline Host& FreshPlatform() {
  int kept = dup(STDIN_FILENO);
  int none = open("/dev/null", O_RDONLY);
  dup2(none, STDIN_FILENO);
  Host& host = PlatformHost();
  dup2(kept, STDIN_FILENO);
  close(none);
  close(kept);
  return host;
}

}  // namespace nextlogon::testing
