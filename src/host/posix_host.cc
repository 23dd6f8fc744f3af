// The door on a POSIX system (Linux first): the platform's pieces, each
// with its own state, put together behind Host. How a run is stopped from
// outside is told in posix_signals.h.
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

#include "host/host.h"
#include "host/posix_end_of_run.h"
#include "host/posix_files.h"
#include "host/posix_names.h"
#include "host/posix_signals.h"
#include "host/posix_socket.h"
#include "host/posix_streams.h"
#include "host/posix_terminal.h"

namespace nextlogon {
namespace {

class PosixHost final : public Host {
 public:
  // Also what a test calls to find the platform as a new run does.
  void Start() {
    PosixStreams::FillClosedNumbers();
    signals_.Start();
    streams_.Start();
  }

  char** Environment() override { return environ; }
  // The C library's words are the system's own words here.
  const char* CommandTail() override { return nullptr; }
  PathStyle PathStyleInUse() override { return PathStyle::kPosix; }
  long ProcessId() override { return static_cast<long>(getpid()); }
  void LocalTime(char* out, size_t capacity) override {
    time_t now = time(nullptr);
    struct tm local;
    if (capacity == 0) return;
    if (localtime_r(&now, &local) == nullptr ||
        strftime(out, capacity, "%Y-%m-%dT%H:%M:%S", &local) == 0) {
      out[0] = 0;
    }
  }

  HostResult OpenStandard(StandardStream which, StreamInfo* info) override {
    if (signals_.BreakPending()) return signals_.TakeBreak();
    return streams_.Bind(which, info);
  }

  bool PrepareCallerLink(TerminalUse use) override {
    bool set = terminal_.SetUp(use == TerminalUse::kBytes);
    streams_.NoteCallersTerminal(set);
    return set;
  }

  HostResult CheckCallerSocket(uint64_t number) override {
    if (signals_.BreakPending()) return signals_.TakeBreak();
    return socket_.Check(number);
  }

  HostResult UseCallerSocket(uint64_t number) override {
    HostResult r = CheckCallerSocket(number);
    if (!r.ok()) return r;
    // A terminal on standard input was set for a caller who is on the
    // socket after all: it gets its modes back now, not at an Exit that
    // would find the socket in its place.
    terminal_.Restore();
    streams_.NoteCallersTerminal(false);
    return PosixCallerSocket::Take(number);
  }

  void SetIdleLimit(unsigned seconds) override { streams_.SetIdleLimit(seconds); }
  void RestartIdleClock() override { streams_.RestartIdleClock(); }
  void SetCallDeadline(uint64_t milliseconds) override { signals_.SetDeadline(milliseconds); }

  HostResult HoldBreaks(bool hold) override { return signals_.HoldBreaks(hold); }

  HostResult Open(const char* path, Access access, int* handle) override {
    return files_.Open(path, access, handle);
  }

  HostResult Read(int handle, uint64_t position, void* buffer, size_t size, size_t* done) override {
    if (position == kStreamPosition) {
      return streams_.Read(handle, static_cast<char*>(buffer), size, done);
    }
    return files_.ReadAt(handle, position, buffer, size, done);
  }

  HostResult Write(int handle, uint64_t position, const void* buffer, size_t size,
                   size_t* done) override {
    const char* p = static_cast<const char*>(buffer);
    if (position == kStreamPosition) return streams_.Write(handle, p, size, done);
    return files_.WriteAt(handle, position, p, size, done);
  }

  HostResult WriteEach(int handle, const char* bytes, const uint16_t* ends, size_t count,
                       size_t* done) override {
    // That console's Write turns the line ends of each statement.
    if (streams_.WritesConsoleLines(handle)) {
      return Host::WriteEach(handle, bytes, ends, count, done);
    }
    return streams_.WriteEach(handle, bytes, ends, count, done);
  }

  HostResult Sync(int handle) override { return files_.Sync(handle); }
  HostResult Close(int handle) override { return PosixFiles::Close(handle); }
  HostResult FileSize(const char* path, uint64_t* size) override { return files_.Size(path, size); }

  HostResult Lookup(const char* path, EntryKind* kind, char* actual, size_t capacity) override {
    if (signals_.BreakPending()) return signals_.TakeBreak();
    return LookUpName(path, kind, actual, capacity);
  }

  HostResult CurrentDirectory(char* out, size_t capacity) override {
    if (signals_.BreakPending()) return signals_.TakeBreak();
    return CurrentDirectoryName(out, capacity);
  }

  HostResult FullName(const char* path, char* out, size_t capacity) override {
    if (signals_.BreakPending()) return signals_.TakeBreak();
    return ResolveFullName(path, out, capacity);
  }

  HostResult DriveDirectory(char letter, char* out, size_t capacity) override {
    if (signals_.BreakPending()) return signals_.TakeBreak();
    return Host::DriveDirectory(letter, out, capacity);
  }

  // A terminal console takes the colours and the clearing as ANSI sequences.
  HostResult SetConsoleColor(uint8_t color) override {
    // The palette counts blue, green, cyan, red...; ANSI red, green, yellow, blue...
    static const char kAnsiOrder[] = "04261537";
    char sequence[] = "\x1b[30m";
    sequence[2] = color & 8 ? '9' : '3';
    sequence[3] = kAnsiOrder[color & 7];
    return streams_.ConsoleText(sequence);
  }
  HostResult ClearConsole() override { return streams_.ConsoleText("\x1b[2J\x1b[H"); }
  HostResult RestoreConsoleColors() override { return streams_.ConsoleText("\x1b[39m"); }

  HostResult Pause(unsigned milliseconds) override { return signals_.Pause(milliseconds); }

  [[noreturn]] void Exit(int code) override {
    WaitUntilOutputSent(signals_, streams_.idle());
    terminal_.Restore();
    _exit(code);
  }

 private:
  PosixSignals signals_;
  PosixStreams streams_{&signals_};
  PosixFiles files_{&signals_};
  PosixTerminal terminal_;
  PosixCallerSocket socket_;
};

}  // namespace

Host& PlatformHost() {
  // Laid out by the compiler (constinit): building it runs no code.
  static constinit PosixHost platform;
  platform.Start();
  return platform;
}

}  // namespace nextlogon
