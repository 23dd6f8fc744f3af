#include "host/windows_errors.h"

namespace nextlogon {

// The system's first codes are the classic numbers a board's documentation
// explains, and its device faults (19 to 31) are the classic device codes
// shifted by 19, which the report shows as 150 plus that code. The rest are
// mapped to the nearest classic meaning.
int ErrorNumberFromWindowsError(uint32_t error) {
  using namespace WindowsError;
  switch (error) {
    case InvalidFunction:
    case FileNotFound:
    case PathNotFound:
    case TooManyOpenFiles:
    case AccessDenied:
    case InvalidHandle:
    case InvalidAccess:
    case InvalidDrive:
    case CurrentDirectory:
    case NotSameDevice:
    case NoMoreFiles:
      return static_cast<int>(error);
    case BadNetPath:
    case BadNetName:
    case InvalidName:
    case BadPathName:
    case FilenameExcedRange:
    case Directory:
      return 3;  // path not found
    case SharingViolation:
    case LockViolation:
      return 5;  // another node holds the file: access denied
    case HandleEof:
      return 100;  // read past the end
    case HandleDiskFull:
    case DiskFull:
    case DiskQuotaExceeded:
      return 101;  // disk write error
    // A pipe or a connection that has gone. On the caller's streams that is
    // a hang-up (IsHangUpWindowsError); elsewhere (the console) the device
    // faults the POSIX host gives for EPIPE and ECONNRESET.
    case BrokenPipe:
    case NoData:
    case PipeNotConnected:
      return 160;
    case NetNameDeleted:
    case ConnectionAborted:
    case WsaConnectionAborted:
    case WsaConnectionReset:
      return 161;
    default:
      if (error >= WriteProtect && error <= GenFailure) {
        return 150 + static_cast<int>(error - WriteProtect);
      }
      return 162;  // hardware failure, and everything unforeseen
  }
}

bool IsHangUpWindowsError(uint32_t error) {
  using namespace WindowsError;
  switch (error) {
    case BrokenPipe:
    case NoData:
    case PipeNotConnected:
    case NetNameDeleted:
    case ConnectionAborted:
    case WsaConnectionAborted:
    case WsaConnectionReset:
      return true;
    default:
      return false;
  }
}

}  // namespace nextlogon
