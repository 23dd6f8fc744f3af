// The POSIX platform's table from errno values to the door's run-time
// error numbers: each kind of fault gives the number a board's
// documentation explains for it, and a hang-up is only a connection gone.
#include "host/posix_errors.h"

#include <errno.h>
#include <gtest/gtest.h>

namespace nextlogon::testing {
namespace {

TEST(PosixErrors, EachKindOfFaultHasItsClassicNumber) {
  const struct {
    int error;
    const char* name;
    int number;
  } cases[] = {
      {ENOENT, "ENOENT", 2},              // file not found
      {ENOTDIR, "ENOTDIR", 3},            // a part of the path is no directory
      {ENAMETOOLONG, "ENAMETOOLONG", 3},  // a name the system cannot use
      {ELOOP, "ELOOP", 3},                // links that never end in a file
      {EMFILE, "EMFILE", 4},              // too many open files: the process's
      {ENFILE, "ENFILE", 4},              // and the system's
      {EACCES, "EACCES", 5},              // access denied
      {EPERM, "EPERM", 5},                // an append-only or immutable file
      {EROFS, "EROFS", 5},                // a read-only file system
      {EISDIR, "EISDIR", 5},              // a directory opened as a file
      {ETXTBSY, "ETXTBSY", 5},            // a running program's file
      {EBADF, "EBADF", 103},              // a descriptor never opened
      {ENOSPC, "ENOSPC", 101},            // the disk is full
      {EDQUOT, "EDQUOT", 101},            // the user's share of it is
      {EFBIG, "EFBIG", 101},              // the file may grow no further
      {ENXIO, "ENXIO", 152},              // the device is not there
      {ENODEV, "ENODEV", 152},
      {ENOMEDIUM, "ENOMEDIUM", 152},  // no disk in the drive
      {EPIPE, "EPIPE", 160},          // the reader has gone: a write fault
      {ECONNRESET, "ECONNRESET", 161},
      // An aborted or unconnected socket is as gone as a reset one, as the
      // Windows door reports it.
      {ECONNABORTED, "ECONNABORTED", 161},
      {ENOTCONN, "ENOTCONN", 161},
      {ESHUTDOWN, "ESHUTDOWN", 161},
      {EIO, "EIO", 162},        // the device failed
      {EINVAL, "EINVAL", 162},  // nothing a file's fault explains
      {0, "no error", 162},
      {-1, "a negative value", 162},
      {1 << 20, "a value no system uses", 162},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ErrorNumberFromErrno(c.error), c.number) << c.name;
  }
}

// Only a connection that has gone ends a call as a hang-up; a full disk or
// a fault of the device is a failure the sysop must see.
TEST(PosixErrors, HangUpsAreTheConnectionsThatHaveGone) {
  const struct {
    int error;
    const char* name;
    bool hung_up;
  } cases[] = {
      {EPIPE, "EPIPE", true},            // the reader has left
      {ECONNRESET, "ECONNRESET", true},  // the connection was reset
      {ECONNABORTED, "ECONNABORTED", true},
      {ENOTCONN, "ENOTCONN", true},
      {ESHUTDOWN, "ESHUTDOWN", true},
      {EIO, "EIO", true},  // a terminal that hung up
      {ENOSPC, "ENOSPC", false},
      {EBADF, "EBADF", false},
      {EACCES, "EACCES", false},
      {ENXIO, "ENXIO", false},
      {EINTR, "EINTR", false},
      {EAGAIN, "EAGAIN", false},
      {0, "no error", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(IsHangUpErrno(c.error), c.hung_up) << c.name;
  }
}

}  // namespace
}  // namespace nextlogon::testing
