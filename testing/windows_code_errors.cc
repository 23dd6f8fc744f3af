// The errors of the Windows platform: system codes by the kind of call
// that meets them, made numbers by the platform's own table
// (host/windows_errors.h), with the words the system gives for them. Free
// of the system's headers, so that every build can run the Windows
// platform's failures.
#include <iterator>

#include "host/windows_errors.h"
#include "testing/platform_errors.h"

namespace nextlogon::testing {
namespace {

using adapter::kAnyCall;
using adapter::Only;
namespace code = WindowsError;

// In the order tried: the first that fits a call and gives the number wins.
constexpr adapter::Candidate kCodes[] = {
    {code::kFileNotFound, kAnyCall, "The system cannot find the file specified"},
    {code::kPathNotFound, kAnyCall, "The system cannot find the path specified"},
    {code::kTooManyOpenFiles, kAnyCall, "The system cannot open the file"},
    // Another node holds the file against this one.
    {code::kSharingViolation, Only(Op::kOpen),
     "The process cannot access the file because it is being used by another process"},
    {code::kAccessDenied, kAnyCall, "Access is denied"},
    {code::kInvalidDrive, kAnyCall, "The system cannot find the drive specified"},
    {code::kHandleEof, Only(Op::kRead), "Reached the end of the file"},
    {code::kDiskFull, kAnyCall, "There is not enough space on the disk"},
    {code::kInvalidHandle, kAnyCall, "The handle is invalid"},
    {code::kNotReady, kAnyCall, "The device is not ready"},
    // A write to a pipe whose reader has gone; a read of one meets its end.
    {code::kNoData, Only(Op::kWrite), "The pipe is being closed"},
    {code::kBrokenPipe, kAnyCall, "The pipe has been ended"},
    {code::kWsaConnectionReset, kAnyCall,
     "An existing connection was forcibly closed by the remote host"},
    {code::kGenFailure, kAnyCall, "A device attached to the system is not functioning"},
};

PlatformError Report(const adapter::Candidate& candidate) {
  return PlatformError{candidate.code, ErrorNumberFromWindowsError(candidate.code), candidate.words,
                       IsHangUpWindowsError(candidate.code)};
}

}  // namespace

std::optional<PlatformError> WindowsCodeFor(int number, const Call& call, bool hang_up) {
  return adapter::FirstFit(kCodes, std::size(kCodes), number, call, hang_up, Report);
}

}  // namespace nextlogon::testing
