// The run-time error report as the door's run ends with it, and the
// locations of the door's steps in it.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "boardfiles/file_steps.h"
#include "door/door_state.h"
#include "door/endings.h"
#include "door/steps.h"
#include "support/runtime.h"
#include "testing/console_lines.h"
#include "testing/fake_host.h"

namespace nextlogon::testing {
namespace {

// A step of the tests' own, apart from the door's.
constexpr FailurePoint kTestStep = {"0009:0050", "cannot open"};

TEST(RunError, ReportsOnStandardOutputAndTellsTheSysop) {
  FakeHost host;
  auto door = std::make_unique<DoorState>();
  RunContext& io = door->io;
  io.host = &host;
  ResetStreams(io);
  BindConsole(io);
  ASSERT_TRUE(BindStandardStreams(io, kTestStep, kTestStep).ok());
  Put(io, "held");
  SetIoError(io, 2, "No such file or directory", "/bbs/data/USER.LST");
  const int code = EndRun(*door, TakeOutcome(io, kTestStep));
  EXPECT_EQ(code, 2);
  EXPECT_EQ(host.output, "heldRuntime error 002 at 0009:0050.\r\n");
  EXPECT_EQ(Untagged(host.console),
            "nextlogon: cannot open /bbs/data/USER.LST: No such file or directory (error 2)\n");
}

TEST(RunError, EveryStepHasItsOwnLocationOfTheReportsShape) {
  // The door's steps and the board files' together, as the run's table
  // holds them: one location each.
  std::vector<std::string> seen;
  for (size_t i = 0; i < kRunStepCount; ++i) {
    std::string location = kRunSteps[i].point->location;
    ASSERT_EQ(location.size(), 9u) << location;
    for (size_t k = 0; k < 9; ++k) {
      char c = location[k];
      bool fits = k == 4 ? c == ':' : (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F');
      EXPECT_TRUE(fits) << "location " << location << " of " << kRunSteps[i].words;
    }
    for (const auto& other : seen) EXPECT_NE(other, location) << kRunSteps[i].words;
    seen.push_back(location);
  }
}

}  // namespace
}  // namespace nextlogon::testing
