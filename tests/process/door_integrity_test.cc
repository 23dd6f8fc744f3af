// Nothing is stored that the caller did not choose, nowhere else and in no
// other shape: a list shortened at the prompt, a reply that was never
// ended, Enter as a line feed on a terminal. A link that points nowhere,
// with a case form of the name beside it, is in the table of links on a
// real file system (boardfiles_realfs_test.cc); a bad idle value in the
// run's table of idle settings (door_screen_test.cc).
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "testing/console_lines.h"
#include "testing/door_process.h"
#include "testing/example_screen.h"
#include "testing/printable.h"

namespace nextlogon::testing {
namespace {

const std::string kPrompt = "Enter Selection (1 to 2), C : ";
const std::vector<board::UserFields> kUsers = {{"A", "MAIN"}, {"B", "MAIN"}, {"C", "MAIN"}};

class Integrity : public ::testing::Test {
 protected:
  void SetUp() override {
    board_.WriteBoard(kUsers, kExampleMenus);
    before_ = board_.Read("USER.LST");
  }
  DoorOptions Options(const std::string& record = "2") const {
    DoorOptions o;
    o.args = {record};
    o.cwd = board_.dir();
    return o;
  }
  ScratchBoard board_;
  std::string before_;
};

TEST_F(Integrity, AListShortenedWhileTheCallerChoosesIsNotWrittenPastItsEnd) {
  // Another program packs the list to one record while the caller of
  // record 2 is at the prompt.
  LiveDoor door(Options("2"), Link::kPipes);
  ASSERT_TRUE(door.WaitFor(kPrompt)) << Printable(door.out());
  ASSERT_EQ(truncate(board_.Path("USER.LST").c_str(), 893), 0) << std::strerror(errno);
  door.Send("2\r");
  ProcessResult r = door.Finish();
  EXPECT_EQ(r.exit_code, 100) << Untagged(r.err);
  EXPECT_NE(r.out.find("Runtime error 100 at 0002:0070."), std::string::npos) << Printable(r.out);
  const std::string after = board_.Read("USER.LST");
  EXPECT_EQ(after.size(), 893u) << "the list grew";
  EXPECT_TRUE(after == before_.substr(0, 893)) << "the remaining record changed";
}

// Input that ends before an Enter, from the start or at the prompt: the
// call ends at once as a hang-up, without spinning, nothing stored and no
// report.
TEST_F(Integrity, AReplyCountsOnlyWhenTheCallerEndsItWithEnter) {
  constexpr long kPromptExitMs = 100;  // the end of the data at the prompt ends the run within this
  const struct Case {
    const char* name;
    Link link;
    bool at_prompt;    // sent once the prompt is there, else before the door starts
    std::string sent;  // then the end of the data
  } cases[] = {
      {"no input at all", Link::kPipes, false, ""},
      {"a rejected reply, then the end", Link::kPipes, false, "9\r"},
      {"letters without an Enter", Link::kPipes, false, "abc"},
      {"the data ends at the prompt", Link::kPipes, true, ""},
      {"a pipe that ends after the digit", Link::kPipes, true, "2"},
      {"a socket whose peer shuts down after the digit", Link::kSocket, true, "2"},
      {"byte 26 after the digit", Link::kPipes, true, "2\x1a"},
  };
  for (const Case& c : cases) {
    LiveDoor door(Options("2"), c.link);
    if (c.at_prompt) {
      ASSERT_TRUE(door.WaitFor(kPrompt)) << c.name << ": " << Printable(door.out());
    }
    door.Send(c.sent);
    door.CloseInput();
    long ms = door.MillisecondsToExit(10000);
    ProcessResult r = door.Finish();
    EXPECT_EQ(r.exit_code, 255) << c.name << ": " << Untagged(r.err);
    EXPECT_GE(ms, 0) << c.name << ": the door did not end";
    if (c.at_prompt) {
      EXPECT_LE(ms, kPromptExitMs) << c.name;
    }
    EXPECT_LT(r.cpu_ms, 500) << c.name << ": the door kept working after its caller had gone";
    EXPECT_NE(Untagged(r.err).find("nextlogon: the caller hung up (standard input: end of data); "
                                   "nothing written\n"),
              std::string::npos)
        << c.name << ": " << Untagged(r.err);
    EXPECT_EQ(r.out.find("Runtime error"), std::string::npos) << c.name << ": " << Printable(r.out);
    EXPECT_EQ(Untagged(r.err).find("Runtime error"), std::string::npos) << c.name;
    EXPECT_TRUE(board_.Read("USER.LST") == before_) << c.name << ": the list was written";
  }
}

TEST_F(Integrity, OnATerminalALineFeedAloneEndsTheReply) {
  LiveDoor door(Options("2"), Link::kTerminal);
  ASSERT_TRUE(door.WaitFor(kPrompt)) << Printable(door.out());
  door.Send("2\n");
  EXPECT_GE(door.MillisecondsToExit(5000), 0) << "the door still waits: " << Printable(door.out());
  ProcessResult r = door.Finish();
  EXPECT_EQ(r.exit_code, 0) << Untagged(r.err);
  std::string field = board_.Read("USER.LST").substr(2 * 893 + 825, 9);
  EXPECT_EQ(field.substr(1, static_cast<unsigned char>(field[0])), "FILES");
}

}  // namespace
}  // namespace nextlogon::testing
