// The errors of the POSIX platform: errno values by the kind of call that
// meets them, made numbers by the platform's own table.
#include <errno.h>
#include <string.h>

#include <iterator>

#include "host/posix_errors.h"
#include "testing/platform_errors.h"

namespace nextlogon::testing {
namespace {

using adapter::kAnyCall;
using adapter::Only;

// In the order tried: the first that fits a call and gives the number wins.
constexpr adapter::Candidate kErrnos[] = {
    {ENOENT, kAnyCall},
    {ENOTDIR, kAnyCall},
    {EMFILE, kAnyCall},
    {EACCES, kAnyCall},
    {EBADF, kAnyCall},
    {ENOSPC, kAnyCall},
    {ENXIO, kAnyCall},
    {EPIPE, kAnyCall},
    {ECONNRESET, kAnyCall},
    {EINVAL, Only(Op::kPause)},  // a wait meets no device
    {EIO, kAnyCall},
    // The unforeseen: where EIO would be the caller's link gone.
    {EINVAL, kAnyCall},
};

PlatformError Report(const adapter::Candidate& candidate) {
  return FromErrno(static_cast<int>(candidate.code));
}

}  // namespace

PlatformError FromErrno(int error) {
  return PlatformError{static_cast<uint32_t>(error), ErrorNumberFromErrno(error),
                       strerrordesc_np(error), IsHangUpErrno(error)};
}

std::optional<PlatformError> ErrnoFor(int number, const Call& call, bool hang_up) {
  return adapter::FirstFit(kErrnos, std::size(kErrnos), number, call, hang_up, Report);
}

}  // namespace nextlogon::testing
