// The whole door run in this process on the memory platform, as the
// program's main runs it.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "door/door_state.h"
#include "testing/fake_host.h"

namespace nextlogon::testing {

struct RunOutcome {
  int exit_code;
  std::string output;
  std::string console;
  std::shared_ptr<DoorState> door;  // the run's state as the run left it
};

// Runs the door on `host` with the given words and environment.
RunOutcome RunDoorOn(FakeHost& host, const std::vector<std::string>& words,
                     const std::vector<std::string>& environment = {"PATH=/usr/bin:/bin"});

}  // namespace nextlogon::testing
