#include "host/posix_errors.h"

#include <errno.h>
#include <string.h>

#include "host/errors.h"

namespace nextlogon {

// Each system error goes to the run-time error a sysop's board
// documentation explains for the same kind of fault.
int ErrorNumberFromErrno(int error) {
  switch (error) {
    case ENOENT:
      return kFileNotFound;
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP:
      return kPathNotFound;
    case EMFILE:
    case ENFILE:
      return kTooManyOpenFiles;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
    case ETXTBSY:
      return kAccessDenied;
    case EBADF:
      return kFileNotOpen;
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
      return kShortWrite;  // the disk is full
    case ENXIO:
    case ENODEV:
    case ENOMEDIUM:
      return kDriveNotReady;
    case EPIPE:
      return kWriteFault;  // the other end has gone
    case ECONNRESET:
    case ECONNABORTED:
    case ENOTCONN:
    case ESHUTDOWN:
      return kReadFault;  // the connection has gone, as Windows reports it
    default:
      return kHardwareFailure;  // EIO and everything unforeseen
  }
}

// How a connection that has gone shows on its streams: a pipe or socket
// whose reader has left, a reset connection, a terminal that hung up.
// A connection aborted, or no longer connected, is a caller gone too, as
// Windows reports the same.
bool IsHangUpErrno(int error) {
  return error == EPIPE || error == ECONNRESET || error == ECONNABORTED || error == ENOTCONN ||
         error == ESHUTDOWN || error == EIO;
}

HostResult FromErrno(int error) {
  return HostError(ErrorNumberFromErrno(error), strerrordesc_np(error));
}

}  // namespace nextlogon
