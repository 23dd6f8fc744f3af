// The board's files on the POSIX platform: opened only when they are the
// regular file looked at, read and written at a position, synced, closed.
#pragma once

#include <limits.h>

#include <cstddef>
#include <cstdint>

#include "host/host.h"
#include "host/posix_signals.h"

namespace nextlogon {

class PosixFiles {
 public:
  // Its breaks are `signals`', which must outlive it.
  constexpr explicit PosixFiles(PosixSignals* signals) : signals_(signals) {}

  // Host::Open, Host::Sync, Host::Close and Host::FileSize, and Host::Read
  // and Host::Write at a position. Kept out of line: inlined into the one
  // Host call that forwards to each, GCC takes the result of every way out
  // apart and puts it together again, a score of instructions a call
  // (bench/run-bench).
  [[gnu::noinline]] HostResult Open(const char* path, Access access, int* handle);
  [[gnu::noinline]] HostResult Sync(int handle);
  static HostResult Close(int handle);
  [[gnu::noinline]] HostResult Size(const char* path, uint64_t* size);
  [[gnu::noinline]] HostResult ReadAt(int handle, uint64_t position, void* buffer, size_t size,
                                      size_t* done);
  [[gnu::noinline]] HostResult WriteAt(int handle, uint64_t position, const char* bytes,
                                       size_t size, size_t* done);

 private:
  HostResult LookFailure(const char* path, int e);

  PosixSignals* signals_;
  // The words of a failure that names where a link points. The first
  // failure ends the run, so one buffer holds them.
  char link_words_[PATH_MAX + 64] = {};
};

}  // namespace nextlogon
