#include "testing/run_door.h"

#include "door/door.h"

namespace nextlogon::testing {

RunOutcome RunDoorOn(FakeHost& host, const std::vector<std::string>& words,
                     const std::vector<std::string>& environment) {
  std::vector<std::string> storage = {"nextlogon"};
  storage.insert(storage.end(), words.begin(), words.end());
  std::vector<char*> argv;
  for (auto& s : storage) argv.push_back(s.data());
  argv.push_back(nullptr);
  std::vector<std::string> env_storage = environment;
  std::vector<char*> envp;
  for (auto& s : env_storage) envp.push_back(s.data());
  envp.push_back(nullptr);

  host.environment = envp.data();
  auto door = std::make_shared<DoorState>();  // all zero, as a new process's
  int code = -1;
  // Only a kill the faults play ends the run before it gives its code.
  try {
    code = RunDoor(*door, host, CommandLine{static_cast<int>(storage.size()), argv.data()});
  } catch (const ProcessExit& e) {
    code = e.code;
  }
  host.environment = nullptr;
  return RunOutcome{code, host.output, host.console, door};
}

}  // namespace nextlogon::testing
