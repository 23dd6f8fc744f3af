// A wrapper that makes the platform beneath it fail on purpose, by the
// index of the calls it is asked: one call failing once, or from then on;
// a break at a call, after part of a write; a kill at a call; a short
// read. Its faults name the door's error numbers; testing/platform_errors.h
// turns those into what a platform really reports.
#pragma once

#include <cstddef>
#include <functional>
#include <map>
#include <optional>
#include <string>

#include "host/host.h"
#include "testing/calls.h"

namespace nextlogon::testing {

// The exit code of a run killed by kill_at, as a shell shows SIGKILL.
inline constexpr int kKilledExitCode = 128 + 9;

struct Fault {
  size_t call_index;        // which call fails (0 = the first)
  int number = 0;           // the door's error number returned; 0 with short_read
  bool short_read = false;  // the read returns no bytes instead
  const char* reason = "injected failure";
  bool connection_gone = false;  // the caller's link takes it as a hang-up
  // Every later call of the same kind on the same target fails too: a disk
  // that stays full, a connection that stays gone.
  bool persistent = false;
  size_t written = 0;  // a failing write delivers this many of its bytes first
};

class FaultHost : public HostWrapper {
 public:
  // The calls it answers itself go into `log` (the platform's own, when it
  // keeps one), so that a log shows every call the door made.
  explicit FaultHost(Host* target, CallLog* log = nullptr) : HostWrapper(target), log_(log) {}

  std::optional<Fault> fault;
  std::optional<size_t> break_at;  // this call reports a break
  size_t break_written = 0;        // a write reporting it delivers this many bytes first
  BreakCause break_cause = BreakCause::kKeyboard;  // what break_at's break is
  // The run is killed at this call, before the call is made: `on_kill`
  // does to the platform what a kill leaves of it, and the run ends with
  // kKilledExitCode.
  std::optional<size_t> kill_at;
  std::function<void()> on_kill;

  // How many calls it has been asked (the index of the next one).
  size_t call_count() const { return count_; }

  HostResult OpenStandard(StandardStream which, StreamInfo* info) override;
  HostResult HoldBreaks(bool hold) override;
  HostResult Open(const char* path, Access access, int* handle) override;
  HostResult Read(int handle, uint64_t position, void* buffer, size_t size, size_t* done) override;
  HostResult Write(int handle, uint64_t position, const void* buffer, size_t size,
                   size_t* done) override;
  HostResult Sync(int handle) override;
  HostResult Close(int handle) override;
  HostResult FileSize(const char* path, uint64_t* size) override;
  HostResult Lookup(const char* path, EntryKind* kind, char* actual, size_t capacity) override;
  HostResult CurrentDirectory(char* out, size_t capacity) override;
  HostResult FullName(const char* path, char* out, size_t capacity) override;
  HostResult SetConsoleColor(uint8_t color) override;
  HostResult ClearConsole() override;
  HostResult RestoreConsoleColors() override;
  HostResult Pause(unsigned milliseconds) override;

 private:
  // What becomes of a call: made as asked, or answered here.
  struct Answer {
    bool answered = false;
    HostResult result;
    bool short_read = false;  // a read answered with no bytes
    size_t written = 0;       // a write answered after delivering this many bytes
  };
  Answer Decide(Op op, const CallOn& on);
  // A call answered here with nothing of it reaching the platform.
  HostResult Answered(Op op, const CallOn& on, const HostResult& result);
  // Makes the call unless it is answered here.
  template <typename Make>
  HostResult Pass(Op op, const CallOn& on, Make make) {
    Answer a = Decide(op, on);
    return a.answered ? Answered(op, on, a.result) : make();
  }
  // What a call is made on, by name: a path, the name a handle was opened
  // under, a stream's name.
  std::string Subject(Op op, const CallOn& on) const;
  HostResult BreakResult() const;

  CallLog* log_;
  size_t count_ = 0;
  bool breaks_held_ = false;
  bool break_waiting_ = false;         // came while held; the next call reports it
  std::map<int, std::string> opened_;  // each handle's name, as opened through here
  // The persistent fault's kind and subject, once it has fired.
  std::optional<std::pair<Op, std::string>> persisting_;
};

}  // namespace nextlogon::testing
