// The platform the check goes through: a run's own opens, nothing written.
#pragma once

#include "host/host.h"

namespace nextlogon {

// The platform as a check sees it: every open is the run's own, read-write
// where the run opens read-write, so that whatever would refuse the run
// (an append-only or busy file, another program holding it against
// writers) refuses the check too; but nothing is ever written to a file,
// synced or changed in size.
class ReadOnlyHost final : public HostWrapper {
 public:
  using HostWrapper::HostWrapper;

  // The standard streams are written; a file never is.
  HostResult Write(int handle, uint64_t position, const void* buffer, size_t size,
                   size_t* done) override;
  HostResult Sync(int handle) override;
  // Its report stays where the check was started.
  HostResult UseCallerSocket(uint64_t number) override;
};

}  // namespace nextlogon
