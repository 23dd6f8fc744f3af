// How each platform reports a failure. A test names the door's error
// number a call fails with; an adapter gives what a platform would report
// for that number on a call of that kind (its own code, its words, and
// whether the caller's link takes it as a hang-up), through the
// platform's own table of codes to numbers, so that a run on the memory
// platform meets the failures the real one would hand the door.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

#include "testing/calls.h"
#include "testing/fault_host.h"

namespace nextlogon::testing {

struct PlatformError {
  uint32_t code;       // the errno value, or the Windows system code
  int number;          // the door's number the platform makes of it
  const char* reason;  // the words the platform gives with it
  bool hang_up;        // on the caller's link: the connection gone
};

// The error a platform reports for the door's `number` on a call like
// `call`, chosen from what such a call meets on that system; on the
// caller's link one that is a hang-up exactly when `hang_up` asks for one.
// Nothing when the platform has no such error.
using PlatformErrors = std::optional<PlatformError> (*)(int number, const Call& call, bool hang_up);

// The POSIX platform's (POSIX builds only): errno values, with the C
// library's words.
std::optional<PlatformError> ErrnoFor(int number, const Call& call, bool hang_up);
PlatformError FromErrno(int error);

// The Windows platform's (every build): system codes, with the system's
// words.
std::optional<PlatformError> WindowsCodeFor(int number, const Call& call, bool hang_up);

// The fault that fails call `call_index` as a platform reports `error`.
Fault FaultOf(size_t call_index, const PlatformError& error, bool persistent = false);

// A failure as the POSIX platform reports the errno `error` (POSIX builds).
inline Fault FaultWithErrno(size_t call_index, int error, bool persistent = false) {
  return FaultOf(call_index, FromErrno(error), persistent);
}

namespace adapter {

// A code a platform's calls may fail with, and the kinds of call that meet
// it.
struct Candidate {
  uint32_t code;
  uint32_t ops;  // a bit for each Op that meets it
  const char* words = nullptr;
};

inline constexpr uint32_t kAnyCall = ~0u;
constexpr uint32_t Only(Op op) { return 1u << static_cast<unsigned>(op); }

// The first candidate that fits the call and gives `number` through the
// platform's own table, with the platform's words for it.
std::optional<PlatformError> FirstFit(const Candidate* candidates, size_t count, int number,
                                      const Call& call, bool hang_up,
                                      PlatformError (*report)(const Candidate& candidate));

}  // namespace adapter
}  // namespace nextlogon::testing
