// The memory platform under the fault wrapper, reached as one: what the
// tests of whole runs use. The memory's files, streams and log keep their
// names here, the wrapper's faults theirs, and the log holds every call
// the door made, the failed ones included.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "testing/fault_host.h"
#include "testing/memory_host.h"

namespace nextlogon::testing {

namespace fake_host {
// Built before the wrapper that is built over it.
struct Memory {
  MemoryHost memory;
};
}  // namespace fake_host

class FakeHost : private fake_host::Memory, public FaultHost {
 public:
  FakeHost() : FaultHost(&memory, &memory) {
    on_kill = [this] { memory.KeepOnlySynced(); };
  }
  FakeHost(const FakeHost&) = delete;
  FakeHost& operator=(const FakeHost&) = delete;

  using fake_host::Memory::memory;

  std::map<std::string, MemoryFile>& files = memory.files;
  std::string& cwd = memory.cwd;
  std::map<char, std::string>& drive_directories = memory.drive_directories;
  std::string& input = memory.input;
  std::string& output = memory.output;
  std::string& console = memory.console;
  bool& output_character_device = memory.output_character_device;
  bool& console_terminal = memory.console_terminal;
  std::vector<unsigned>& pauses = memory.pauses;
  std::function<void()>& before_input_read = memory.before_input_read;
  bool& input_idles = memory.input_idles;
  unsigned& idle_limit = memory.idle_limit;
  size_t& output_room = memory.output_room;
  int64_t& clock_ms = memory.clock_ms;
  int64_t& deadline_ms = memory.deadline_ms;
  std::vector<size_t>& caller_link_prepared = memory.caller_link_prepared;
  std::vector<uint64_t>& sockets = memory.sockets;
  uint64_t& socket_taken = memory.socket_taken;
  char**& environment = memory.environment;
  const char*& command_tail = memory.command_tail;
  long& process_id = memory.process_id;
  std::string& local_time = memory.local_time;
  std::vector<Call>& calls = memory.calls;

  void UseDriveLetters(const std::string& current) { memory.UseDriveLetters(current); }
  void AddFile(const std::string& path, const std::string& bytes) { memory.AddFile(path, bytes); }
  void AddDirectory(const std::string& path) { memory.AddDirectory(path); }
  const std::string& Bytes(const std::string& path) { return memory.Bytes(path); }
  bool breaks_held() const { return memory.breaks_held(); }
};

}  // namespace nextlogon::testing
