// The Windows platform's own tables: how the system's error codes
// (GetLastError) become the door's run-time error numbers, which console
// control events are breaks, and where the system's words for a failure are
// kept. Free of the system's headers, so that they are built and tested on
// every platform.
#pragma once

#include <cstddef>
#include <cstdint>

#include "host/host.h"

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
inline constexpr uint32_t kWsaNetworkReset = 10052;
inline constexpr uint32_t kWsaConnectionAborted = 10053;
inline constexpr uint32_t kWsaConnectionReset = 10054;
inline constexpr uint32_t kWsaNotConnected = 10057;
inline constexpr uint32_t kWsaShutDown = 10058;
}  // namespace WindowsError

int ErrorNumberFromWindowsError(uint32_t error);

// How a connection that has gone shows on the caller's streams: a pipe
// whose other end has closed, a connection reset or aborted.
bool IsHangUpWindowsError(uint32_t error);

// The console control events, as the system numbers them.
namespace WindowsConsoleEvent {
inline constexpr uint32_t kCtrlC = 0;
inline constexpr uint32_t kCtrlBreak = 1;
inline constexpr uint32_t kClose = 2;   // the console window closed
inline constexpr uint32_t kLogoff = 5;  // some user logs off
inline constexpr uint32_t kShutdown = 6;
}  // namespace WindowsConsoleEvent

struct ConsoleBreak {
  BreakCause cause;
  const char* reason;  // for the door's words on the way out
  // The system ends the process as soon as the handler returns (or when its
  // grace time is over), whatever the handler says.
  bool ends_process;
};

// The break that a console control event is; false for one that is none.
bool BreakOfConsoleEvent(uint32_t event, ConsoleBreak* out);

// The system's words for its codes, kept for as long as the process runs:
// a reason once handed out is never overwritten by a later failure. Each
// code takes a slot of its own (the same code its old one); when all are
// taken, a fixed text stands in.
class ReasonKeeper {
 public:
  static constexpr int kSlots = 8;
  static constexpr size_t kTextSize = 192;  // with its final zero
  static constexpr const char* kUnkept = "a system error (its words were not kept)";

  // The words kept for `code`, or nullptr.
  const char* Find(uint32_t code) const;
  // Keeps the first `size` bytes of `text` for `code`, without the line
  // end, spaces and full stop the system ends its messages with; a text
  // that leaves nothing is "system error CODE".
  const char* Keep(uint32_t code, const char* text, size_t size);

 private:
  struct Slot {
    uint32_t code;
    char text[kTextSize];
  };
  Slot slots_[kSlots];
  int used_ = 0;
};

}  // namespace nextlogon
