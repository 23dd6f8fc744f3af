#include "host/posix_errors.h"

#include <errno.h>

namespace nextlogon {

// The numbers are those a sysop's board documentation already explains:
// the file-system errors keep their classic values, and the faults of a
// device (a line that dropped, a disk that failed) take the device range.
int ErrorNumberFromErrno(int error) {
  switch (error) {
    case ENOENT:
      return 2;  // file not found
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP:
      return 3;  // path not found
    case EMFILE:
    case ENFILE:
      return 4;  // too many open files
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
    case ETXTBSY:
      return 5;  // access denied
    case EBADF:
      return 103;  // file not open
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
      return 101;  // disk write error
    case ENXIO:
    case ENODEV:
    case ENOMEDIUM:
      return 152;  // drive not ready
    case EPIPE:
      return 160;  // device write fault: the other end has gone
    case ECONNRESET:
      return 161;  // device read fault
    default:
      return 162;  // hardware failure (EIO and everything unforeseen)
  }
}

// How a connection that has gone shows on its streams: a pipe or socket
// whose reader has left, a reset connection, a terminal that hung up.
bool IsHangUpErrno(int error) { return error == EPIPE || error == ECONNRESET || error == EIO; }

}  // namespace nextlogon
