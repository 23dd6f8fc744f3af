// The Windows platform's error table, built and run on every platform.
#include "host/windows_errors.h"

#include <gtest/gtest.h>

namespace nextlogon::testing {
namespace {

TEST(WindowsErrors, ClassicNumbersStayAndTheRestAreMapped) {
  const struct {
    uint32_t error;
    int number;
  } cases[] = {
      {2, 2},        // file not found
      {3, 3},        // path not found
      {4, 4},        // too many open files
      {5, 5},        // access denied
      {6, 6},        // invalid handle
      {12, 12},      // invalid access
      {15, 15},      // invalid drive
      {18, 18},      // no more files
      {19, 150},     // write-protected disk
      {21, 152},     // drive not ready
      {29, 160},     // write fault
      {30, 161},     // read fault
      {31, 162},     // general failure
      {32, 5},       // sharing violation: another node has it
      {33, 5},       // lock violation
      {38, 100},     // end of file
      {39, 101},     // disk full
      {112, 101},    // disk full
      {1295, 101},   // quota exceeded
      {109, 160},    // broken pipe (on the console; a hang-up on the caller's streams)
      {232, 160},    // the pipe is being closed
      {233, 160},    // no process at the other end
      {64, 161},     // network name deleted: the connection dropped
      {1236, 161},   // connection aborted
      {10054, 161},  // connection reset
      {123, 3},      // a name the system cannot use
      {206, 3},      // a name too long
      {53, 3},       // network path not found
      {0, 162},
      {7, 162},
      {87, 162},    // invalid parameter
      {1117, 162},  // device I/O error
      {0xFFFFFFFFu, 162},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ErrorNumberFromWindowsError(c.error), c.number) << "error " << c.error;
  }
}

// Only a connection that has gone is a hang-up; a full disk, a fault of the
// device or a handle never opened is a failure the sysop must see.
TEST(WindowsErrors, HangUpsAreTheConnectionsThatHaveGone) {
  const struct {
    uint32_t error;
    bool hung_up;
  } cases[] = {
      {109, true},    // broken pipe
      {232, true},    // the pipe is being closed
      {233, true},    // no process at the other end
      {64, true},     // network name deleted
      {1236, true},   // connection aborted
      {10053, true},  // connection aborted (sockets)
      {10054, true},  // connection reset
      {6, false},     // invalid handle
      {29, false},    // write fault
      {30, false},    // read fault
      {112, false},   // disk full
      {1117, false},  // device I/O error
      {0, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(IsHangUpWindowsError(c.error), c.hung_up) << "error " << c.error;
  }
}

}  // namespace
}  // namespace nextlogon::testing
