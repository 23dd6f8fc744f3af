// A platform for tests: files in memory, the standard streams as strings,
// every call recorded, and any one call made to fail on purpose (after a
// write has taken part of its bytes, or from then on), or the run killed.
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "door/door_state.h"
#include "host/host.h"

namespace nextlogon::testing {

// What the fake's Exit throws, so a test can watch the process "end".
struct ProcessExit {
  int code;
};

// The exit code of a run killed by kill_at, as a shell shows SIGKILL.
inline constexpr int kKilledExitCode = 128 + 9;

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
  kFileSize,
  kCanOpen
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

struct Fault {
  size_t call_index;        // which recorded call fails (0 = the first)
  int number = 0;           // the error number returned; 0 with short_read
  bool short_read = false;  // the read returns no bytes instead
  const char* reason = "injected failure";
  bool connection_gone = false;  // the caller's streams take it as a hang-up
  // Every later call of the same kind on the same target fails too: a disk
  // that stays full, a connection that stays gone.
  bool persistent = false;
  size_t written = 0;  // a failing write delivers this many of its bytes first
};

// A failure as the POSIX platform reports it: the errno's number and words
// (errno_fault.cc, in the POSIX builds).
Fault FaultWithErrno(size_t call_index, int error, bool persistent = false);

struct FakeFile {
  std::string bytes;
  bool directory = false;
  bool read_only = false;  // opening it for writing is refused (error 5)
  // The bytes as last synced, once written since: what a kill leaves.
  std::optional<std::string> synced = std::nullopt;
  bool regular() const { return !directory; }
};

class FakeHost final : public Host {
 public:
  FakeHost();

  // The file system, by absolute path ("/board/USER.LST"; "C:\\BOARD\\USER.LST"
  // after UseDriveLetters).
  std::map<std::string, FakeFile> files;
  std::string cwd = "/board";
  // The current directories of drives other than cwd's; unlisted: the root.
  std::map<char, std::string> drive_directories;

  // Names with drive letters and "\\" from here on, the door's rules for
  // them too, and `current` ("C:\\BOARD") as the current directory. A new
  // FakeHost names files the POSIX way.
  void UseDriveLetters(const std::string& current);

  std::string input;    // what the caller sends
  std::string output;   // what the caller was sent
  std::string console;  // the sysop's console
  bool output_character_device = false;
  bool console_terminal = false;
  std::vector<unsigned> pauses;  // each requested pause, in milliseconds

  // Runs before each read of the caller's input: what another program
  // does while the door waits.
  std::function<void()> before_input_read;

  std::vector<Call> calls;
  std::optional<Fault> fault;
  std::optional<size_t> break_at;  // this call reports a keyboard break
  size_t break_written = 0;        // a write reporting it delivers this many bytes first
  // The run is killed at this call, before the call is made: every file
  // keeps only what was synced, and the run ends with kKilledExitCode.
  std::optional<size_t> kill_at;
  // When the caller's input is used up, the next read waits out the idle
  // limit instead of ending the data.
  bool input_idles = false;
  unsigned idle_limit = 0;                         // as the run set it
  BreakCause break_cause = BreakCause::kKeyboard;  // what break_at's break is
  char** environment = nullptr;                    // as RunDoorOn sets it
  const char* command_tail = nullptr;              // the words, as a platform with one hands them

  void AddFile(const std::string& path, const std::string& bytes);
  void AddDirectory(const std::string& path);
  const std::string& Bytes(const std::string& path) { return files.at(path).bytes; }
  bool breaks_held() const { return breaks_held_; }

  HostResult OpenStandard(StandardStream which, StreamInfo* info) override;
  char** Environment() override { return environment; }
  const char* CommandTail() override { return command_tail; }
  PathStyle NameStyle() override {
    return drive_letters_ ? PathStyle::kDriveLetter : PathStyle::kPosix;
  }
  void SetIdleLimit(unsigned seconds) override { idle_limit = seconds; }
  HostResult HoldBreaks(bool hold) override;
  HostResult Open(const char* path, Access access, int* handle) override;
  HostResult Read(int handle, uint64_t position, void* buffer, size_t size, size_t* done) override;
  HostResult Write(int handle, uint64_t position, const void* buffer, size_t size,
                   size_t* done) override;
  HostResult Sync(int handle) override;
  HostResult Close(int handle) override;
  HostResult FileSize(const char* path, uint64_t* size) override;
  HostResult CanOpen(const char* path, Access access) override;
  HostResult Lookup(const char* path, EntryKind* kind, char* actual, size_t capacity) override;
  HostResult CurrentDirectory(char* out, size_t capacity) override;
  // This file system has no links: the textual form is the system's own.
  HostResult FullName(const char* path, char* out, size_t capacity) override;
  HostResult DriveDirectory(char letter, char* out, size_t capacity) override;
  // Shown in the console's text as a terminal would take them (ANSI).
  HostResult SetConsoleColour(uint8_t colour) override;
  HostResult ClearConsole() override;
  HostResult RestoreConsoleColours() override;
  HostResult Pause(unsigned milliseconds) override;
  [[noreturn]] void Exit(int code) override;

 private:
  struct Handle {
    std::string target;
    uint64_t position = 0;
    bool writable = false;
  };
  std::string Absolute(const std::string& path) const;
  HostResult BreakResult() const;
  HostResult ConsoleText(const std::string& text);
  bool drive_letters_ = false;
  // What Open would refuse `abs` with for `access`, if anything.
  std::optional<HostResult> Refusal(const std::string& abs, Access access) const;
  // What a call does before the injected outcome it returns.
  struct Before {
    bool short_read = false;  // a read returns no bytes, and no failure
    size_t written = 0;       // a write delivers this many bytes
  };
  // Records the call; returns the injected outcome for it, if any.
  std::optional<HostResult> Record(Op op, const std::string& target, Before* before = nullptr);
  // Puts `size` bytes where the handle writes; false for a handle that
  // cannot be written.
  bool Put(Handle& h, int handle, uint64_t position, const char* bytes, size_t size);

  std::map<int, Handle> handles_;
  int next_handle_ = 10;
  size_t input_position_ = 0;
  bool breaks_held_ = false;
  bool break_waiting_ = false;      // came while held; the next call reports it
  std::optional<Call> persisting_;  // the persistent fault's kind and target, once fired
};

struct RunOutcome {
  int exit_code;
  std::string output;
  std::string console;
};

// Runs the whole door in this process on `host` with the given words.
RunOutcome RunDoorOn(FakeHost& host, const std::vector<std::string>& words,
                     const std::vector<std::string>& environment = {"PATH=/usr/bin:/bin"});

}  // namespace nextlogon::testing
