// The door's run-time error numbers: those a sysop's board documentation
// already explains. The file-system errors keep their classic values; the
// faults of a device (a line that dropped, a disk that failed) take the
// device range, 150 plus the device's code.
#pragma once

namespace nextlogon {

inline constexpr int kFileNotFound = 2;
inline constexpr int kPathNotFound = 3;
inline constexpr int kTooManyOpenFiles = 4;
inline constexpr int kAccessDenied = 5;
inline constexpr int kInvalidHandle = 6;
inline constexpr int kInvalidDrive = 15;
inline constexpr int kShortRead = 100;   // the file ends before the record does
inline constexpr int kShortWrite = 101;  // a write came up short: disk full
inline constexpr int kFileNotOpen = 103;
inline constexpr int kInvalidNumber = 106;  // a text that should be a number is not
inline constexpr int kDriveNotReady = 152;
inline constexpr int kWriteFault = 160;
inline constexpr int kReadFault = 161;
inline constexpr int kHardwareFailure = 162;

// The words for a number when the platform has none of its own.
inline const char* DefaultReason(int number) {
  switch (number) {
    case kFileNotFound:
      return "No such file or directory";
    case kPathNotFound:
      return "path not found";
    case kTooManyOpenFiles:
      return "Too many open files";
    case kAccessDenied:
      return "Permission denied";
    case kInvalidHandle:
      return "invalid handle";
    case kInvalidDrive:
      return "no drive letters on this platform";
    case kShortRead:
      return "the file ends before this record does";
    case kShortWrite:
      return "short write";
    case kFileNotOpen:
      return "file not open";
    case kInvalidNumber:
      return "invalid numeric format";
    case kDriveNotReady:
      return "drive not ready";
    case kWriteFault:
      return "device write fault";
    case kReadFault:
      return "device read fault";
    default:
      return "hardware failure";
  }
}

}  // namespace nextlogon
