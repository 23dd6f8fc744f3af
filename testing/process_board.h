// The scratch boards that the process tests run the built door on, written
// afresh for each test, with the user list as written kept to tell what a
// run changed.
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <utility>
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

// JOHN SMITH and SECOND on the example menus, run with the arguments and
// input each test gives, and `env` besides.
class TwoCallerBoard : public ::testing::Test {
 protected:
  explicit TwoCallerBoard(std::vector<std::string> env = {}) : env_(std::move(env)) {}
  void SetUp() override {
    board_.WriteBoard({{"JOHN SMITH", "MAIN"}, {"SECOND", "MAIN"}}, kExampleMenus);
    before_ = board_.Read("USER.LST");
  }
  DoorOptions Options(std::vector<std::string> args, std::string input = "") const {
    DoorOptions o;
    o.args = std::move(args);
    o.cwd = board_.dir();
    o.input = std::move(input);
    o.env.insert(o.env.end(), env_.begin(), env_.end());
    return o;
  }
  // The start menu stored in record `record` of USER.LST, as its text.
  std::string StartMenu(size_t record) const {
    std::string field = board_.Read("USER.LST").substr(record * 893 + 825, 9);
    return field.substr(1, static_cast<unsigned char>(field[0]));
  }

  ScratchBoard board_;
  std::string before_;

 private:
  std::vector<std::string> env_;
};

}  // namespace nextlogon::testing
