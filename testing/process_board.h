// The scratch boards that the process tests run the built door on, written
// afresh for each test, with the user list as written kept to tell what a
// run changed.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "testing/door_process.h"
#include "testing/example_board.h"

namespace nextlogon::testing {

// JOHN SMITH alone on the example menus, run as a board runs a caller.
class OneCallerBoard : public ::testing::Test {
 protected:
  void SetUp() override {
    board_.WriteBoard({{"JOHN SMITH", "MAIN"}}, kExampleMenus);
    before_ = board_.Read("USER.LST");
  }
  DoorOptions Options(const std::vector<std::string>& env_extra = {}) const {
    return CallerOptions(board_, env_extra);
  }

  ScratchBoard board_;
  std::string before_;
};

}  // namespace nextlogon::testing
