// How the Windows system's error codes (GetLastError) become the door's
// run-time error numbers. Free of the system's headers, so that the table
// is built and tested on every platform.
#pragma once

#include <cstdint>

namespace nextlogon {

// The codes the table names, as the system numbers them.
namespace WindowsError {
inline constexpr uint32_t InvalidFunction = 1;
inline constexpr uint32_t FileNotFound = 2;
inline constexpr uint32_t PathNotFound = 3;
inline constexpr uint32_t TooManyOpenFiles = 4;
inline constexpr uint32_t AccessDenied = 5;
inline constexpr uint32_t InvalidHandle = 6;
inline constexpr uint32_t InvalidAccess = 12;
inline constexpr uint32_t InvalidDrive = 15;
inline constexpr uint32_t CurrentDirectory = 16;
inline constexpr uint32_t NotSameDevice = 17;
inline constexpr uint32_t NoMoreFiles = 18;
inline constexpr uint32_t WriteProtect = 19;  // the first of the device faults
inline constexpr uint32_t NotReady = 21;
inline constexpr uint32_t GenFailure = 31;  // the last of them
inline constexpr uint32_t SharingViolation = 32;
inline constexpr uint32_t LockViolation = 33;
inline constexpr uint32_t HandleEof = 38;
inline constexpr uint32_t HandleDiskFull = 39;
inline constexpr uint32_t BadNetPath = 53;
inline constexpr uint32_t NetNameDeleted = 64;
inline constexpr uint32_t BadNetName = 67;
inline constexpr uint32_t BrokenPipe = 109;
inline constexpr uint32_t DiskFull = 112;
inline constexpr uint32_t InvalidName = 123;
inline constexpr uint32_t BadPathName = 161;
inline constexpr uint32_t FilenameExcedRange = 206;
inline constexpr uint32_t NoData = 232;
inline constexpr uint32_t PipeNotConnected = 233;
inline constexpr uint32_t Directory = 267;
inline constexpr uint32_t ConnectionAborted = 1236;
inline constexpr uint32_t DiskQuotaExceeded = 1295;
inline constexpr uint32_t WsaConnectionAborted = 10053;
inline constexpr uint32_t WsaConnectionReset = 10054;
}  // namespace WindowsError

int ErrorNumberFromWindowsError(uint32_t error);

// How a connection that has gone shows on the caller's streams: a pipe
// whose other end has closed, a connection reset or aborted.
bool IsHangUpWindowsError(uint32_t error);

}  // namespace nextlogon
