// The board's CP437 texts for a caller whose terminal speaks UTF-8, and the
// settings a run takes from the environment, as a run and the check see them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/charset.h"
#include "testing/console_lines.h"
#include "testing/example_screen.h"
#include "testing/fake_board.h"
#include "testing/printable.h"

namespace nextlogon::testing {
namespace {

// Box drawing and accented letters, as a board's CP437 files hold them.
const std::string kSystem = "\xc9\xcd Caf\x82 \xcd\xbb";
const std::string kSysop = "J\x94rg";
const Menus kMenus = {{"\xb3 M\x81sik \xb3", "MUSIC"}, {"Files", "FILES"}};

std::string AsUtf8(const std::string& cp437) {
  std::string out(3 * cp437.size(), '?');
  out.resize(Cp437ToUtf8(cp437.data(), cp437.size(), out.data()));
  return out;
}

void AddBoard(FakeHost& host) {
  host.cwd = "/board";
  host.AddFile("/board/STATUS.DAT",
               board::StatusRecordBytes({"/board/", kSystem, "555-1234", kSysop}));
  host.AddFile("/board/USER.LST", board::UserListBytes({{"REN\x90 ", "MAIN"}}));
  host.AddFile("/board/STRTMEN.DAT", board::MenuListText(kMenus));
  host.input = "2\r";
}

TEST(Charset, AUtf8ScreenIsTheCp437ScreenThroughTheTable) {
  for (bool ansi : {false, true}) {
    std::vector<std::string> words = {"0"};
    if (ansi) words.push_back("1");
    FakeHost cp437;
    AddBoard(cp437);
    RunOutcome plain = RunDoorOn(cp437, words);
    ASSERT_EQ(plain.exit_code, 0) << plain.console;
    FakeHost utf8;
    AddBoard(utf8);
    RunOutcome converted =
        RunDoorOn(utf8, words, {"PATH=/usr/bin:/bin", "NEXTLOGON_CHARSET=UTF-8"});
    ASSERT_EQ(converted.exit_code, 0) << converted.console;
    // Every byte the screen holds is the board's or the door's ASCII, so the
    // whole screen through the table is the UTF-8 screen, centring and all.
    EXPECT_EQ(Printable(converted.output), Printable(AsUtf8(plain.output))) << "ansi " << ansi;
    EXPECT_NE(converted.output.find("\xe2\x95\x94\xe2\x95\x90 Caf\xc3\xa9"), std::string::npos)
        << Printable(converted.output);
    EXPECT_EQ(utf8.Bytes("/board/USER.LST"), cp437.Bytes("/board/USER.LST"));
  }
}

// A bad idle value is in the run's table of idle settings
// (door_screen_test.cc).
TEST(Charset, SettingsTheDoorCannotTakeAreToldAndTheDefaultsHold) {
  struct Case {
    const char* name;
    std::vector<std::string> env;
    std::string console_line;  // after the banner; "" for none
    bool utf8;
  } cases[] = {
      {"nothing set", {}, "", false},
      {"cp437 in capitals", {"NEXTLOGON_CHARSET=CP437"}, "", false},
      {"utf8 without the dash", {"NEXTLOGON_CHARSET=utf8"}, "", true},
      {"an unknown character set",
       {"NEXTLOGON_CHARSET=latin1"},
       "nextlogon: NEXTLOGON_CHARSET=\"latin1\" is not cp437 or utf-8; the board's texts go as "
       "stored (cp437)\n",
       false},
      {"a telnet setting that is no choice",
       {"NEXTLOGON_TELNET=1 "},
       "nextlogon: NEXTLOGON_TELNET=\"1 \" is not 0 or 1; telnet is spoken on a TCP connection "
       "only\n",
       false},
  };
  FakeHost good;
  AddBoard(good);
  ASSERT_EQ(RunDoorOn(good, {"0"}).exit_code, 0);
  for (const Case& c : cases) {
    FakeHost host;
    AddBoard(host);
    std::vector<std::string> env = c.env;
    env.push_back("PATH=/usr/bin:/bin");
    RunOutcome r = RunDoorOn(host, {"0"}, env);
    EXPECT_EQ(r.exit_code, 0) << c.name << ": " << Untagged(r.console);
    EXPECT_EQ(Untagged(r.console), good.console + c.console_line) << c.name;
    EXPECT_EQ(r.output.find("\xc3\xa9") != std::string::npos, c.utf8) << c.name;
  }
}

TEST(Charset, TheCheckShowsTheTextsForTheSysopsLocaleAndWhatARunWouldUse) {
  FakeHost host;
  AddBoard(host);
  RunOutcome r = RunDoorOn(
      host, {"--check"},
      {"PATH=/usr/bin:/bin", "LANG=de_DE.UTF-8", "NEXTLOGON_CHARSET=utf-8", "NEXTLOGON_IDLE=0"});
  EXPECT_EQ(r.exit_code, 0) << Untagged(r.console);
  EXPECT_NE(r.output.find("  board name: \"" + AsUtf8(kSystem) + "\"\n"), std::string::npos)
      << Printable(r.output);
  EXPECT_NE(r.output.find("  idle limit: none\n"), std::string::npos) << Printable(r.output);
  EXPECT_NE(r.output.find("  character set: utf-8: the board's texts go out in UTF-8\n"),
            std::string::npos)
      << Printable(r.output);
  FakeHost plain;
  AddBoard(plain);
  r = RunDoorOn(plain, {"--check"}, {"PATH=/usr/bin:/bin", "LANG=C"});
  EXPECT_NE(r.output.find("  board name: \"" + kSystem + "\"\n"), std::string::npos)
      << Printable(r.output);
}

}  // namespace
}  // namespace nextlogon::testing
