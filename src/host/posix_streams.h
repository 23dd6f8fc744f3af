// The standard streams of the POSIX platform: the caller's input and
// output and the console, each attempt on them made without blocking (see
// posix_signals.h), every wait on them under the caller's idle limit or the
// console's own bound, and under the call's deadline.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>

#include "host/host.h"
#include "host/posix_signals.h"

namespace nextlogon {

// The idle limit on the caller's link; the clock starts at the first wait
// on it, and again at the first wait after the link above says the caller
// was heard from.
struct IdleClock {
  int64_t limit_ms = 0;  // 0: none
  int64_t since = -1;    // not started
};

class PosixStreams {
 public:
  // Its waits are `signals`', which must outlive it.
  constexpr explicit PosixStreams(PosixSignals* signals) : signals_(signals) {}

  // A board may start the door with a standard descriptor closed; the next
  // file opened would then take its number and console text would land in
  // a board file. Each closed one is given /dev/null.
  static void FillClosedNumbers();
  // As a new run finds them: nothing bound, no idle limit.
  void Start();

  // Host::OpenStandard, but for breaks, which its caller looks at first.
  HostResult Bind(StandardStream which, StreamInfo* info);
  // Whether the console shares the caller's terminal, which
  // Host::PrepareCallerLink has just set (`set`) or left alone.
  void NoteCallersTerminal(bool set);

  void SetIdleLimit(unsigned seconds) { idle_.limit_ms = int64_t{seconds} * 1000; }
  void RestartIdleClock() { idle_.since = -1; }
  const IdleClock& idle() const { return idle_; }

  // Read and Write at the stream's own position, of a standard stream or
  // any other, every stop passed through PosixSignals::Reported.
  HostResult Read(int handle, char* buffer, size_t size, size_t* done);
  HostResult Write(int handle, const char* bytes, size_t size, size_t* done);
  // Host::WriteEach where each statement is one attempt of its own; not
  // for the console on the caller's terminal (WritesConsoleLines), whose
  // Write turns each statement's line ends.
  HostResult WriteEach(int handle, const char* bytes, const uint16_t* ends, size_t count,
                       size_t* done);
  bool WritesConsoleLines(int handle) const {
    return handle == STDERR_FILENO && console_on_callers_terminal_;
  }
  // Writes `text` to the console.
  HostResult ConsoleText(const char* text);

 private:
  // How an attempt on a standard stream is made without blocking.
  enum class Way : uint8_t {
    // Never blocks (a regular file, one of the kernel's memory devices such
    // as /dev/null), or a stream other than the standard ones: attempted
    // straight away; "not ready" waits.
    kDirect,
    kSocket,  // recv/send with MSG_DONTWAIT
    kOwn,     // the door's own non-blocking description of the same object
    // The shared description itself, touched only once the wait says it is
    // ready, and written at most PIPE_BUF bytes a call (what a pipe then
    // takes without blocking).
    kWhenReady,
  };

  struct Stream {
    bool bound;
    Way way;
    int fd;  // what attempts are made on
  };

  static ssize_t AttemptRead(const Stream& s, char* buffer, size_t size);
  static ssize_t AttemptWrite(const Stream& s, const char* bytes, size_t size);

  void Forget();
  Stream StreamOf(int handle) const;
  void BindDescriptor(int fd, int access, const struct stat& st);
  inline HostResult Transfer(int handle, char* in, const char* out, size_t size, size_t* done);
  bool AttemptsAtOnce(int handle, const Stream& s) const;
  static size_t WriteWhileWhole(int fd, const char* bytes, const uint16_t* ends, size_t i,
                                size_t count, size_t* start, ssize_t* n);
  HostResult AfterAttempt(int handle, const Stream& s, const char* bytes, size_t size, ssize_t n,
                          int e, size_t* done);
  HostResult WaitReady(int handle, int fd, bool writing);
  HostResult WriteConsoleLines(const char* bytes, size_t size, size_t* done);

  PosixSignals* signals_;
  // Standard input, output and the console, in descriptor order. One not
  // bound yet is used as it is found.
  Stream streams_[3] = {};
  // The console on the caller's own terminal, whose output processing is
  // off for the caller's sake: a line the console is sent still starts at
  // the left, as that processing made it, by a CR before each bare LF.
  bool console_on_callers_terminal_ = false;
  // The console took nothing for its bound: from then on it is not waited
  // for, so that the lines the run still has for it cost no more waits.
  bool console_stalled_ = false;
  IdleClock idle_;
};

}  // namespace nextlogon
