// The platform beneath the door: every service it takes from the operating
// system, and nothing of that system's own types. One implementation exists
// per platform (chosen by the build); tests put their own in its place, and
// HostWrapper lets a platform be built on another one call at a time.
//
// The contract, for every implementation:
// - Threads: the door calls a Host from one thread only. A platform's own
//   interrupt handling (a signal handler, a console control handler's
//   thread) only records that a break came; it never ends the process and
//   never calls into the door.
// - Results: each call's HostResult holds an error number (0, or one of the
//   door's run-time error numbers) and, apart from it, a stop: the run must
//   end early, not because anything failed.
// - Which calls may report a stop:
//     * kBreak: any call that returns a HostResult, when a break is pending
//       and breaks are not held; a break that came while held is reported by
//       HoldBreaks(false) itself. Close reports none: a file is always
//       closed.
//     * kHangUp: Read and Write on the caller's streams (standard input and
//       output), and OpenStandard of them.
//     * kIdle: Read and Write on the caller's streams, when the idle limit
//       is set and the caller's link neither sent nor took a byte for it.
//     * kDeadline: Read and Write on the caller's streams, Write on the
//       console and Pause, when the call's deadline comes while they wait.
//   No other call reports a stop, and a call that reports one has done
//   nothing but what `done` says.
// - Once a stop has been reported, the run is on its way out: a later Write
//   to a standard stream delivers only what the stream takes at once, and a
//   later Pause returns at once. A Write that could not deliver all of it
//   drops the rest and reports the stop that put the run on its way out
//   again, `done` telling what went.
// - Reason texts are the platform's own and stay valid until the process
//   ends.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace nextlogon {

inline constexpr size_t kMaxPath = 4096;  // the platform's own limit (PATH_MAX)

// Why a run stops early, apart from any error.
enum class Stop : uint8_t {
  kNone,
  kBreak,     // an interrupt: see BreakCause
  kHangUp,    // the caller's link has gone (the end of the data, a reset)
  kIdle,      // the caller's link was silent for the idle limit
  kDeadline,  // the call's time ran out (SetCallDeadline)
};

// Where a break came from, for the sysop's console line. A hang-up signal
// is a break (kSighup), told apart from the caller's link found gone on
// its streams (Stop::kHangUp).
enum class BreakCause : uint8_t {
  kKeyboard,   // Ctrl-C (SIGINT; Ctrl-C or Ctrl-Break at a console)
  kSighup,     // the line or the board hung up (SIGHUP; the console closed)
  kTerminate,  // the board ended the call (SIGTERM; logoff, shutdown)
  kQuit,       // the board asked the door to quit (SIGQUIT)
};

struct HostResult {
  int error = 0;  // 0, or the door's run-time error number
  Stop stop = Stop::kNone;
  BreakCause cause = BreakCause::kKeyboard;  // with Stop::kBreak
  const char* reason = nullptr;              // the platform's words for it

  bool ok() const { return error == 0 && stop == Stop::kNone; }
  bool stopped() const { return stop != Stop::kNone; }
};

inline HostResult HostOk() { return HostResult{}; }
inline HostResult HostError(int error, const char* reason) {
  return HostResult{error, Stop::kNone, BreakCause::kKeyboard, reason};
}
inline HostResult HostStop(Stop stop, const char* reason,
                           BreakCause cause = BreakCause::kKeyboard) {
  return HostResult{0, stop, cause, reason};
}

enum class Access : uint8_t { kReadOnly, kReadWrite };

// A board file is a regular file; anything else under its name (a
// directory, a device, a pipe) never stands in for one. A symbolic link
// that points nowhere is a name that is there with no file behind it.
enum class EntryKind : uint8_t { kMissing, kFile, kDirectory, kOther, kDanglingLink };

enum class StandardStream : uint8_t { kInput, kOutput, kConsole };

// What the door does with the caller's terminal (Host::PrepareCallerLink).
enum class TerminalUse : uint8_t {
  kKeys,   // the caller types at it: Ctrl-C stays the terminal's break
  kBytes,  // a protocol runs over it (telnet): every byte reaches the door
};

// How the platform writes names (host/path_rules.h uses it).
enum class PathStyle : uint8_t {
  kPosix,        // "/" only, ":" between PATH entries, case in names counts
  kDriveLetter,  // "C:\BBS\", ";" between PATH entries, "/" taken for "\"
};

struct StreamInfo {
  int handle = -1;
  // The output stream's: delivered at the end of each statement (the
  // console always is, and the input has no statements).
  bool character_device = false;
  bool terminal = false;  // a screen that understands colour
  // The input's: a TCP connection itself (a socket of an internet family),
  // on which the caller's client speaks telnet to the door.
  bool internet_socket = false;
};

// SetCallDeadline's "no deadline".
inline constexpr uint64_t kNoCallDeadline = UINT64_MAX;

// A position for Read/Write meaning "where the stream stands".
inline constexpr uint64_t kStreamPosition = UINT64_MAX;

class Host {
 public:
  virtual ~Host() = default;

  // ---- the process

  // The environment as "NAME=value" entries, ended by a null pointer; it
  // lives as long as the process.
  virtual char** Environment() = 0;
  // The command line after the program's name exactly as the system handed
  // it over, where it has one; nullptr where only the C library's words are.
  virtual const char* CommandTail() = 0;
  virtual PathStyle PathStyleInUse() = 0;
  // This process's id, and the local date and time to the second in ISO
  // 8601 ("2026-12-18T21:05:09"; "" where the system cannot tell), for the
  // lines a shared log ties to one call.
  virtual long ProcessId() = 0;
  virtual void LocalTime(char* out, size_t capacity) = 0;

  // ---- the standard streams

  // Binds one of the process's standard streams. The platform moves the
  // caller's bytes as they are: it edits and echoes nothing (the caller's
  // link above it does, link/caller_link.h).
  virtual HostResult OpenStandard(StandardStream which, StreamInfo* info) = 0;

  // Readies the caller's link for a run: a terminal gets the modes in which
  // the door edits and echoes the reply itself and the caller receives
  // exactly the bytes the door writes (Exit puts back the modes found; a
  // console on that same terminal still has its lines start at the left).
  // With TerminalUse::kBytes every byte the caller sends reaches the door
  // untouched, Ctrl-C among them, for a protocol spoken over the terminal;
  // with kKeys, Ctrl-C stays the break the terminal makes it, if it does.
  // True when the caller's input is a terminal set so: the door echoes.
  // Called once by a run, before its banner, so that what the caller types
  // meanwhile is kept as typed; --check, --help and --version never call
  // it, and nothing else changes the terminal. A process outside its
  // terminal's foreground leaves the terminal as it is.
  virtual bool PrepareCallerLink(TerminalUse use) = 0;

  // Makes the inherited socket `number` the caller's link in place of
  // standard input and output, where boards hand a door the caller's
  // connection by number (a Windows board's launcher substitutes a socket
  // handle, a POSIX board names a descriptor it left open); a run calls it
  // before it binds the caller's streams. A number that is no stream
  // socket of this process is refused with kInvalidHandle, and so is every
  // number where the platform takes none (there the caller's connection is
  // standard input itself).
  virtual HostResult UseCallerSocket(uint64_t number);
  // What UseCallerSocket would answer, without taking the socket: the
  // streams stay as they are.
  virtual HostResult CheckCallerSocket(uint64_t number);

  // How long the caller may stay silent before a wait on the caller's link
  // (a read of standard input, a write to standard output) reports
  // Stop::kIdle; 0 waits for ever. The clock starts at the first such wait,
  // and again at the first wait after RestartIdleClock: only the caller's
  // link knows which bytes are the caller's keys (a telnet keep-alive is
  // none), so the platform never restarts it for bytes that go.
  virtual void SetIdleLimit(unsigned seconds) = 0;
  // The caller was heard from (or took the door's screen): the idle clock
  // starts again at the next wait. Reads no clock.
  virtual void RestartIdleClock() = 0;

  // Bounds the whole call: `milliseconds` from now on the platform's
  // monotonic clock, every wait on the caller's link, on the console and
  // in Pause ends and reports Stop::kDeadline; kNoCallDeadline waits for
  // ever. Unlike the idle limit nothing the caller does moves it, and a
  // call that need not wait goes on after it (a reply typed ahead is
  // taken). Set again, it counts from then.
  virtual void SetCallDeadline(uint64_t milliseconds) = 0;

  // While held, a break is kept for later: a step that must not be cut in
  // two (the write-back and its sync) runs to its end. Letting go reports
  // the break that came meanwhile, if one did (and no later call does).
  virtual HostResult HoldBreaks(bool hold) = 0;

  // ---- files

  // Opens an existing regular file; never creates one. Anything else under
  // that name is refused without being opened (a directory as "Is a
  // directory", error 5), and so is a handle that turns out not to be the
  // file looked at. A link that points nowhere is "file not found" (2) in
  // words that name where it points. The open waits as the system's opens
  // wait (for a lease another program holds on the file to be let go).
  virtual HostResult Open(const char* path, Access access, int* handle) = 0;

  // Reads or writes at most `size` bytes at `position` (or at the stream's
  // own position with kStreamPosition); `done` receives how many went. A
  // read may return fewer bytes, and 0 only at the end of the data. A write
  // is complete when it succeeds; when it fails or stops, `done` tells how
  // much of it was delivered all the same, so that only the rest is sent
  // again.
  virtual HostResult Read(int handle, uint64_t position, void* buffer, size_t size,
                          size_t* done) = 0;
  virtual HostResult Write(int handle, uint64_t position, const void* buffer, size_t size,
                           size_t* done) = 0;
  // Writes statements in turn on a stream at its own position, each one
  // write call of its own, as a character device delivers each statement
  // by itself: statement i is bytes[ends[i - 1], ends[i]) (from 0 for the
  // first). Stops at the first that does not go whole; `done` counts the
  // bytes that went, over all of them. What as many Writes would do, in one
  // call through the layers between the door and the system; a platform
  // built on another one (HostWrapper) makes it as many calls of its own
  // Write, so that a wrapper that changes Write sees every statement.
  virtual HostResult WriteEach(int handle, const char* bytes, const uint16_t* ends, size_t count,
                               size_t* done);
  virtual HostResult Sync(int handle) = 0;
  // Releases the handle whatever it reports.
  virtual HostResult Close(int handle) = 0;

  // The size in bytes of the file `path` names.
  virtual HostResult FileSize(const char* path, uint64_t* size) = 0;

  // What `path` names, following links. When the exact name is not a
  // regular file, an entry of the same directory equal to it but for ASCII
  // case that is one stands in for it (the first such in byte order);
  // `actual` receives the name that was found. A name that is itself a
  // symbolic link never gives way to one: it is what it leads to, or
  // kDanglingLink. A missing name is no failure; a name the system refuses
  // to examine, or one too long to examine, is.
  virtual HostResult Lookup(const char* path, EntryKind* kind, char* actual, size_t capacity) = 0;

  // The current directory, absolute.
  virtual HostResult CurrentDirectory(char* out, size_t capacity) = 0;

  // The absolute name under which the system opens `path`, by the
  // platform's own rule of resolving names. Where links exist, "a/link/.."
  // is not "a": the directory part is resolved as the system resolves it
  // (links first, then ".."), and the last component follows it as given,
  // unless it is itself a link to an existing entry: the name is then that
  // entry's, as the open reaches it.
  // With drive letters the rule is textual (host/path_rules.h).
  virtual HostResult FullName(const char* path, char* out, size_t capacity) = 0;

  // The current directory of drive `letter` ('A' to 'Z'), on a platform
  // whose names carry drive letters; elsewhere there are none to ask about.
  virtual HostResult DriveDirectory(char letter, char* out, size_t capacity);

  // ---- the local console

  // The local console when it is a screen (StreamInfo::terminal): the text
  // colour set to `colour` of the 16-colour palette with the background
  // kept, the screen cleared in the colours set with the cursor at the top
  // left, and the colours as they were found put back.
  virtual HostResult SetConsoleColor(uint8_t color) = 0;
  virtual HostResult ClearConsole() = 0;
  virtual HostResult RestoreConsoleColors() = 0;

  // Waits; a break cuts it short.
  virtual HostResult Pause(unsigned milliseconds) = 0;

  // The one way out of the process: the platform puts back what it changed
  // (the caller's terminal), lets what was written reach the caller, and
  // ends with `code`. Called once, by the program's entry, with the code
  // the run gave; nothing else ends the process.
  [[noreturn]] virtual void Exit(int code) = 0;
};

// Forwards every call to another platform: the base of a platform that
// changes a few calls (a read-only one, one that injects faults).
class HostWrapper : public Host {
 public:
  explicit HostWrapper(Host* target) : target_(target) {}

  Host* target() const { return target_; }

  char** Environment() override { return target_->Environment(); }
  const char* CommandTail() override { return target_->CommandTail(); }
  PathStyle PathStyleInUse() override { return target_->PathStyleInUse(); }
  long ProcessId() override { return target_->ProcessId(); }
  void LocalTime(char* out, size_t capacity) override { target_->LocalTime(out, capacity); }
  HostResult OpenStandard(StandardStream which, StreamInfo* info) override {
    return target_->OpenStandard(which, info);
  }
  bool PrepareCallerLink(TerminalUse use) override { return target_->PrepareCallerLink(use); }
  HostResult UseCallerSocket(uint64_t number) override { return target_->UseCallerSocket(number); }
  HostResult CheckCallerSocket(uint64_t number) override {
    return target_->CheckCallerSocket(number);
  }
  void SetIdleLimit(unsigned seconds) override { target_->SetIdleLimit(seconds); }
  void RestartIdleClock() override { target_->RestartIdleClock(); }
  void SetCallDeadline(uint64_t milliseconds) override { target_->SetCallDeadline(milliseconds); }
  HostResult HoldBreaks(bool hold) override { return target_->HoldBreaks(hold); }
  HostResult Open(const char* path, Access access, int* handle) override {
    return target_->Open(path, access, handle);
  }
  HostResult Read(int handle, uint64_t position, void* buffer, size_t size, size_t* done) override {
    return target_->Read(handle, position, buffer, size, done);
  }
  HostResult Write(int handle, uint64_t position, const void* buffer, size_t size,
                   size_t* done) override {
    return target_->Write(handle, position, buffer, size, done);
  }
  HostResult Sync(int handle) override { return target_->Sync(handle); }
  HostResult Close(int handle) override { return target_->Close(handle); }
  HostResult FileSize(const char* path, uint64_t* size) override {
    return target_->FileSize(path, size);
  }
  HostResult Lookup(const char* path, EntryKind* kind, char* actual, size_t capacity) override {
    return target_->Lookup(path, kind, actual, capacity);
  }
  HostResult CurrentDirectory(char* out, size_t capacity) override {
    return target_->CurrentDirectory(out, capacity);
  }
  HostResult FullName(const char* path, char* out, size_t capacity) override {
    return target_->FullName(path, out, capacity);
  }
  HostResult DriveDirectory(char letter, char* out, size_t capacity) override {
    return target_->DriveDirectory(letter, out, capacity);
  }
  HostResult SetConsoleColor(uint8_t color) override { return target_->SetConsoleColor(color); }
  HostResult ClearConsole() override { return target_->ClearConsole(); }
  HostResult RestoreConsoleColors() override { return target_->RestoreConsoleColors(); }
  HostResult Pause(unsigned milliseconds) override { return target_->Pause(milliseconds); }
  [[noreturn]] void Exit(int code) override {
    target_->Exit(code);
    std::abort();  // a platform's Exit never comes back
  }

 private:
  Host* target_;
};

// The platform of the build, for the program's own main.
Host& PlatformHost();

}  // namespace nextlogon
