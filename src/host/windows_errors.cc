#include "host/windows_errors.h"

#include <cstring>

#include "host/errors.h"

namespace nextlogon {

// The system's first codes are the classic numbers a board's documentation
// explains, and its device faults (19 to 31) are the classic device codes
// shifted by 19, which the report shows as 150 plus that code. The rest are
// mapped to the nearest classic meaning.
int ErrorNumberFromWindowsError(uint32_t error) {
  namespace W = WindowsError;
  switch (error) {
    case W::kInvalidFunction:
    case W::kFileNotFound:
    case W::kPathNotFound:
    case W::kTooManyOpenFiles:
    case W::kAccessDenied:
    case W::kInvalidHandle:
    case W::kInvalidAccess:
    case W::kInvalidDrive:
    case W::kCurrentDirectory:
    case W::kNotSameDevice:
    case W::kNoMoreFiles:
      return static_cast<int>(error);
    case W::kBadNetPath:
    case W::kBadNetName:
    case W::kInvalidName:
    case W::kBadPathName:
    case W::kFilenameExcedRange:
    case W::kDirectory:
      return kPathNotFound;
    case W::kSharingViolation:
    case W::kLockViolation:
      return kAccessDenied;  // another node holds the file
    case W::kHandleEof:
      return kShortRead;  // read past the end
    case W::kHandleDiskFull:
    case W::kDiskFull:
    case W::kDiskQuotaExceeded:
      return kShortWrite;  // the disk is full
    // A pipe or a connection that has gone. On the caller's streams that is
    // a hang-up (IsHangUpWindowsError); elsewhere (the console) the device
    // faults the POSIX host gives for EPIPE and ECONNRESET.
    case W::kBrokenPipe:
    case W::kNoData:
    case W::kPipeNotConnected:
      return kWriteFault;
    case W::kNetNameDeleted:
    case W::kConnectionAborted:
    case W::kWsaNetworkReset:
    case W::kWsaConnectionAborted:
    case W::kWsaConnectionReset:
    case W::kWsaNotConnected:
    case W::kWsaShutDown:
      return kReadFault;
    default:
      if (error >= W::kWriteProtect && error <= W::kGenFailure) {
        return 150 + static_cast<int>(error - W::kWriteProtect);
      }
      return kHardwareFailure;  // and everything unforeseen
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
    case kWsaNetworkReset:
    case kWsaConnectionAborted:
    case kWsaConnectionReset:
    case kWsaNotConnected:
    case kWsaShutDown:
      return true;
    default:
      return false;
  }
}

// A logoff is no break: only a process outside the session (under a
// service, as a board's may be) is sent it, for any user's logoff, not the
// caller's; the session's own processes are ended without it. So it is
// left to the system's own handling, as if the door had no handler.
bool BreakOfConsoleEvent(uint32_t event, ConsoleBreak* out) {
  using namespace WindowsConsoleEvent;
  switch (event) {
    case kCtrlC:
      *out = {BreakCause::kKeyboard, "Ctrl-C", false};
      return true;
    case kCtrlBreak:
      *out = {BreakCause::kKeyboard, "Ctrl-Break", false};
      return true;
    case kClose:  // the sysop closed the node's window: the line is gone
      *out = {BreakCause::kSighup, "the console window was closed", true};
      return true;
    case kShutdown:
      *out = {BreakCause::kTerminate, "the system shuts down", true};
      return true;
    default:
      return false;
  }
}

const char* ReasonKeeper::Find(uint32_t code) const {
  for (int i = 0; i < used_; ++i) {
    if (slots_[i].code == code) return slots_[i].text;
  }
  return nullptr;
}

const char* ReasonKeeper::Keep(uint32_t code, const char* text, size_t size) {
  if (const char* kept = Find(code)) return kept;
  if (used_ == kSlots) return kUnkept;
  Slot& slot = slots_[used_];
  while (size > 0 && (text[size - 1] == '\r' || text[size - 1] == '\n' || text[size - 1] == ' ' ||
                      text[size - 1] == '.')) {
    --size;
  }
  if (size >= kTextSize) size = kTextSize - 1;
  if (size > 0) {
    std::memcpy(slot.text, text, size);
  } else {
    static const char kPrefix[] = "system error ";
    std::memcpy(slot.text, kPrefix, sizeof kPrefix - 1);
    size = sizeof kPrefix - 1;
    char digits[10];
    int count = 0;
    uint32_t rest = code;
    do {
      digits[count++] = static_cast<char>('0' + rest % 10);
      rest /= 10;
    } while (rest != 0);
    while (count > 0) slot.text[size++] = digits[--count];
  }
  slot.text[size] = 0;
  slot.code = code;
  ++used_;
  return slot.text;
}

}  // namespace nextlogon
