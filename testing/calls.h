// What the test platforms record of each call a run makes, and how a test
// sees the process end: shared by the memory platform, the fault wrapper
// and the tests that read their logs.
#pragma once

#include <cstddef>
#include <string>

#include "host/host.h"

namespace nextlogon::testing {

// What a kill that the fault wrapper plays throws, so that a test can watch
// the process "end" in the middle of a step; the memory platform's Exit
// throws it too, though a run gives its exit code and never calls it.
struct ProcessExit {
  int code;
};

enum class Op {
  kOpenStandard,
  kOpen,
  kRead,
  kWrite,
  kSync,
  kClose,
  kLookup,
  kCurrentDirectory,
  kFullName,
  kPause,
  kConsole,
  kFileSize
};

const char* OpName(Op op);

struct Call {
  Op op;
  std::string target;         // the path, or "stdin", "stdout", "console", "cwd"
  size_t output_before = 0;   // how much the caller had been sent by then
  size_t console_before = 0;  // how much the console had been sent by then
  bool for_writing = false;   // an Open for reading and writing
  std::string ToString() const;
};

// How the logs name the standard streams: "stdin", "stdout", "console".
const char* StreamName(StandardStream which);

// Reads and writes on the caller's link, where the platform takes a
// connection that has gone as a hang-up rather than as a failure.
bool OnTheCallersLink(Op op, const std::string& target);

// What a call was made on, as the call names it: a name, a handle or a
// standard stream (none of them for the current directory, the console's
// colours and the pause).
struct CallOn {
  std::string path;                                // Open, FileSize, Lookup, FullName
  int handle = -1;                                 // Read, Write, Sync, Close
  StandardStream stream = StandardStream::kInput;  // OpenStandard
  Access access = Access::kReadOnly;               // Open

  static CallOn Path(const char* path, Access access = Access::kReadOnly) {
    CallOn on;
    on.path = path;
    on.access = access;
    return on;
  }
  static CallOn Handle(int handle) {
    CallOn on;
    on.handle = handle;
    return on;
  }
  static CallOn Stream(StandardStream stream) {
    CallOn on;
    on.stream = stream;
    return on;
  }
};

// Where a run's calls are logged in the order made. The memory platform
// logs each call it takes; a wrapper that answers a call itself (fails it,
// breaks it) logs it there too, so that the log holds every call the door
// made, whether or not it reached the platform.
class CallLog {
 public:
  virtual ~CallLog() = default;
  virtual void Log(Op op, const CallOn& on) = 0;
};

}  // namespace nextlogon::testing
