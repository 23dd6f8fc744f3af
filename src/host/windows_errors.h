// How the Windows system's error codes (GetLastError) become the door's
// run-time error numbers. Free of the system's headers, so that the table
// is built and tested on every platform.
#pragma once

#include <cstdint>

namespace nextlogon {

// The codes the table names, as the system numbers them.
namespace WindowsError {
inline constexpr uint32_t kInvalidFunction = 1;
inline constexpr uint32_t kFileNotFound = 2;
inline constexpr uint32_t kPathNotFound = 3;
inline constexpr uint32_t kTooManyOpenFiles = 4;
inline constexpr uint32_t kAccessDenied = 5;
inline constexpr uint32_t kInvalidHandle = 6;
inline constexpr uint32_t kInvalidAccess = 12;
inline constexpr uint32_t kInvalidDrive = 15;
inline constexpr uint32_t kCurrentDirectory = 16;
inline constexpr uint32_t kNotSameDevice = 17;
inline constexpr uint32_t kNoMoreFiles = 18;
inline constexpr uint32_t kWriteProtect = 19;  // the first of the device faults
inline constexpr uint32_t kNotReady = 21;
inline constexpr uint32_t kGenFailure = 31;  // the last of them
inline constexpr uint32_t kSharingViolation = 32;
inline constexpr uint32_t kLockViolation = 33;
inline constexpr uint32_t kHandleEof = 38;
inline constexpr uint32_t kHandleDiskFull = 39;
inline constexpr uint32_t kBadNetPath = 53;
inline constexpr uint32_t kNetNameDeleted = 64;
inline constexpr uint32_t kBadNetName = 67;
inline constexpr uint32_t kBrokenPipe = 109;
inline constexpr uint32_t kDiskFull = 112;
inline constexpr uint32_t kInvalidName = 123;
inline constexpr uint32_t kBadPathName = 161;
inline constexpr uint32_t kFilenameExcedRange = 206;
inline constexpr uint32_t kNoData = 232;
inline constexpr uint32_t kPipeNotConnected = 233;
inline constexpr uint32_t kDirectory = 267;
inline constexpr uint32_t kConnectionAborted = 1236;
inline constexpr uint32_t kDiskQuotaExceeded = 1295;
inline constexpr uint32_t kWsaConnectionAborted = 10053;
inline constexpr uint32_t kWsaConnectionReset = 10054;
}  // namespace WindowsError

int ErrorNumberFromWindowsError(uint32_t error);

// How a connection that has gone shows on the caller's streams: a pipe
// whose other end has closed, a connection reset or aborted.
bool IsHangUpWindowsError(uint32_t error);

}  // namespace nextlogon
