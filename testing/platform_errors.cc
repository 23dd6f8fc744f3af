/*
 * Chooses, from a platform's candidate table, the first error that suits a call and the door
 * number a test names, and turns such an error into the fault that the memory platform plays.
 */
#include "testing/platform_errors.h"

namespace nextlogon::testing {

Fault FaultOf(size_t call_index, const PlatformError& error, bool persistent) {
  return Fault{call_index, error.number, false, error.reason, error.hang_up, persistent};
}

namespace adapter {

std::optional<PlatformError> FirstFit(const Candidate* candidates, size_t count, int number,
                                      const Call& call, bool hang_up,
                                      PlatformError (*report)(const Candidate& candidate)) {
  // Elsewhere than on the caller's link no error is a hang-up.
  const bool on_link = OnTheCallersLink(call.op, call.target);
  if (hang_up && !on_link) return std::nullopt;
  for (size_t i = 0; i < count; ++i) {
    if ((candidates[i].ops & Only(call.op)) == 0) continue;
    PlatformError error = report(candidates[i]);
    // Off the link the row's flag is not compared; on it the flag must match exactly.
    if (error.number == number && (!on_link || error.hang_up == hang_up)) return error;
  }
  return std::nullopt;
}

}  // namespace adapter
}  // namespace nextlogon::testing
