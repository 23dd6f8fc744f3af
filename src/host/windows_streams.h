// The standard streams that can block (pipes, the console, devices).
//
// A blocking ReadFile or WriteFile on such a handle (an anonymous pipe is
// never opened for overlapped use) cannot be waited on together with a
// break or a time limit. So a thread of the stream's own makes the call,
// from and into a block of its own, while the run waits for it, for a break
// and for the idle limit; on a break or at the limit the call is cancelled
// (CancelSynchronousIo), and only what it moved counts.
#pragma once

// Winsock's header must precede windows.h wherever both are seen.
#include <winsock2.h>
// then the rest of the API
#include <windows.h>

#include <cstddef>

#include "host/host.h"
#include "host/windows_breaks.h"
#include "host/windows_waits.h"

namespace nextlogon {

inline constexpr DWORD kWorkerBlock = 4096;

// One stream's thread and the call handed to it. The run's thread sets a
// call's terms before `go` and reads its outcome after `done`; in between
// they are the worker's.
struct StreamWorker {
  HANDLE file = nullptr;
  HANDLE thread = nullptr;
  HANDLE go = nullptr;    // auto-reset: a call handed over
  HANDLE done = nullptr;  // auto-reset: it came back
  bool writing = false;
  bool lost = false;  // a call stays blocked whatever is done: given up
  DWORD size = 0;     // what the call moves at most
  DWORD moved = 0;    // what it moved
  DWORD error = NO_ERROR;
  DWORD handed = 0;  // reads: of the bytes moved, those the run has had
  char block[kWorkerBlock];
};

// Standard input, output and error (0, 1, 2), each through a worker of its
// own from its first call.
class BlockingStreams {
 public:
  BlockingStreams(RunStops* stops, CallerWaits* waits) : stops_(stops), waits_(waits) {}

  // Whether stream `index` has its worker on `file`, started now if it has
  // none yet; without one the call is made on the handle itself.
  bool Start(int index, HANDLE file);
  // `console`: the stream is the console's input, `file` its handle.
  HostResult Read(int index, HANDLE file, bool console, char* buffer, DWORD want, size_t* done);
  HostResult Write(int index, const char* bytes, size_t size, size_t* done);

 private:
  Wake AwaitWorker(StreamWorker& w, bool idle_bounded) {
    return waits_->AwaitEvent(w.done, idle_bounded);
  }

  StreamWorker workers_[3];
  // The console took nothing for its bound: it is not waited for again.
  bool console_stalled_ = false;
  RunStops* stops_;
  CallerWaits* waits_;
};

}  // namespace nextlogon
