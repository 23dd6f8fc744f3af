#include "host/windows_errors.h"

namespace nextlogon {

// The system's first codes are the classic numbers a board's documentation
// explains, and its device faults (19 to 31) are the classic device codes
// shifted by 19, which the report shows as 150 plus that code. The rest are
// mapped to the nearest classic meaning.
int ErrorNumberFromWindowsError(uint32_t error) {
  using namespace WindowsError;
  switch (error) {
    case kInvalidFunction:
    case kFileNotFound:
    case kPathNotFound:
    case kTooManyOpenFiles:
    case kAccessDenied:
    case kInvalidHandle:
    case kInvalidAccess:
    case kInvalidDrive:
    case kCurrentDirectory:
    case kNotSameDevice:
    case kNoMoreFiles:
      return static_cast<int>(error);
    case kBadNetPath:
    case kBadNetName:
    case kInvalidName:
    case kBadPathName:
    case kFilenameExcedRange:
    case kDirectory:
      return 3;  // path not found
    case kSharingViolation:
    case kLockViolation:
      return 5;  // another node holds the file: access denied
    case kHandleEof:
      return 100;  // read past the end
    case kHandleDiskFull:
    case kDiskFull:
    case kDiskQuotaExceeded:
      return 101;  // disk write error
    // A pipe or a connection that has gone. On the caller's streams that is
    // a hang-up (IsHangUpWindowsError); elsewhere (the console) the device
    // faults the POSIX host gives for EPIPE and ECONNRESET.
    case kBrokenPipe:
    case kNoData:
    case kPipeNotConnected:
      return 160;
    case kNetNameDeleted:
    case kConnectionAborted:
    case kWsaConnectionAborted:
    case kWsaConnectionReset:
      return 161;
    default:
      if (error >= kWriteProtect && error <= kGenFailure) {
        return 150 + static_cast<int>(error - kWriteProtect);
      }
      return 162;  // hardware failure, and everything unforeseen
  }
}

bool IsHangUpWindowsError(uint32_t error) {
  using namespace WindowsError;
  switch (error) {
    case kBrokenPipe:
    case kNoData:
    case kPipeNotConnected:
    case kNetNameDeleted:
    case kConnectionAborted:
    case kWsaConnectionAborted:
    case kWsaConnectionReset:
      return true;
    default:
      return false;
  }
}

}  // namespace nextlogon
