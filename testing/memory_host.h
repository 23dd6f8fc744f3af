// A platform for tests that only keeps and logs: files in memory, the
// standard streams as strings, and every call it takes in its log. It
// reports a stop only where the platform contract allows one, and only
// the idle limit and the call's deadline of its own (a break, a failure or
// a kill comes from the fault wrapper put over it, testing/fault_host.h).
// Its clock is a number that waits move: no test waits for real.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "host/host.h"
#include "testing/calls.h"

namespace nextlogon::testing {

struct MemoryFile {
  std::string bytes;
  bool directory = false;
  bool read_only = false;  // opening it for writing is refused (error 5)
  // The bytes as last synced, once written since: what a kill leaves.
  std::optional<std::string> synced = std::nullopt;
  bool regular() const { return !directory; }
};

class MemoryHost final : public Host, public CallLog {
 public:
  MemoryHost();

  // The file system, by absolute path ("/board/USER.LST"; "C:\\BOARD\\USER.LST"
  // after UseDriveLetters).
  std::map<std::string, MemoryFile> files;
  std::string cwd = "/board";
  // The current directories of drives other than cwd's; unlisted: the root.
  std::map<char, std::string> drive_directories;

  // Names with drive letters and "\\" from here on, the door's rules for
  // them too, and `current` ("C:\\BOARD") as the current directory. A new
  // MemoryHost names files the POSIX way.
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
  // When the caller's input is used up, the next read waits out the idle
  // limit (or the call's deadline, when that comes first) instead of
  // ending the data.
  bool input_idles = false;
  // The caller takes this many bytes of the door's output in all, then no
  // more (a stopped terminal, a full pipe): a write past it delivers what
  // fits and waits out the idle limit or the deadline.
  size_t output_room = SIZE_MAX;
  unsigned idle_limit = 0;  // as the run set it
  // The monotonic clock in milliseconds: moved by pauses, by waits that run
  // out, and by a test (before_input_read: a caller slow to type).
  int64_t clock_ms = 0;
  int64_t deadline_ms = -1;                        // the call's deadline on that clock; -1: none
  char** environment = nullptr;                    // as RunDoorOn sets it
  const char* command_tail = nullptr;              // the words, as a platform with one hands them
  long process_id = 4242;                          // as the run is told it
  std::string local_time = "2026-12-18T21:05:09";  // "" for a system that cannot tell
  // For each PrepareCallerLink, how much the console had been sent by then,
  // and how the door asked for the terminal.
  std::vector<size_t> caller_link_prepared;
  std::vector<TerminalUse> terminal_uses;
  // The caller's input is a terminal the platform makes raw: the door edits
  // and echoes the reply.
  bool caller_terminal = false;
  // How often the link above said the caller was heard from.
  size_t idle_restarts = 0;
  // The socket handle numbers this platform has, as a Windows board hands
  // them over; the caller's streams stay the memory's own.
  std::vector<uint64_t> sockets;
  uint64_t socket_taken = 0;  // what UseCallerSocket took; 0: none

  std::vector<Call> calls;

  void AddFile(const std::string& path, const std::string& bytes);
  void AddDirectory(const std::string& path);
  const std::string& Bytes(const std::string& path) { return files.at(path).bytes; }
  bool breaks_held() const { return breaks_held_; }

  // What a kill leaves: every file keeps only what was last synced.
  void KeepOnlySynced();

  // Records a call in the log, its target named as this platform names it.
  void Log(Op op, const CallOn& on) override;

  HostResult OpenStandard(StandardStream which, StreamInfo* info) override;
  char** Environment() override { return environment; }
  long ProcessId() override { return process_id; }
  void LocalTime(char* out, size_t capacity) override;
  const char* CommandTail() override { return command_tail; }
  PathStyle PathStyleInUse() override {
    return drive_letters_ ? PathStyle::kDriveLetter : PathStyle::kPosix;
  }
  bool PrepareCallerLink(TerminalUse use) override {
    caller_link_prepared.push_back(console.size());
    terminal_uses.push_back(use);
    return caller_terminal;
  }
  HostResult CheckCallerSocket(uint64_t number) override;
  HostResult UseCallerSocket(uint64_t number) override;
  void SetIdleLimit(unsigned seconds) override { idle_limit = seconds; }
  void RestartIdleClock() override { ++idle_restarts; }
  void SetCallDeadline(uint64_t milliseconds) override;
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
  // This file system has no links: the textual form is the system's own.
  HostResult FullName(const char* path, char* out, size_t capacity) override;
  HostResult DriveDirectory(char letter, char* out, size_t capacity) override;
  // Shown in the console's text as a terminal would take them (ANSI).
  HostResult SetConsoleColor(uint8_t color) override;
  HostResult ClearConsole() override;
  HostResult RestoreConsoleColors() override;
  HostResult Pause(unsigned milliseconds) override;
  [[noreturn]] void Exit(int code) override;

 private:
  struct Handle {
    std::string target;
    uint64_t position = 0;
    bool writable = false;
  };
  std::string Absolute(const std::string& path) const;
  // A wait on the caller that nothing ends: the clock runs to the idle
  // limit or the deadline, whichever comes first, and that is the stop.
  HostResult WaitOut();
  // Reports `stop`; the first one reported puts the run on its way out.
  HostResult Leave(const HostResult& stop);
  HostResult ConsoleText(const std::string& text);
  // What Open would refuse `abs` with for `access`, if anything.
  std::optional<HostResult> Refusal(const std::string& abs, Access access) const;
  // Puts `size` bytes where the handle writes; false for a handle that
  // cannot be written.
  bool Put(Handle& h, int handle, uint64_t position, const char* bytes, size_t size);

  bool drive_letters_ = false;
  std::map<int, Handle> handles_;
  int next_handle_ = 10;
  size_t input_position_ = 0;
  bool breaks_held_ = false;
  std::optional<HostResult> leaving_;  // the stop that put the run on its way out
};

}  // namespace nextlogon::testing
