// The conversation with the caller, run in this process on the fake platform.
#include <gtest/gtest.h>

#include "testing/console_lines.h"
#include "testing/example_screen.h"
#include "testing/fake_board.h"
#include "testing/printable.h"
#include "usage.h"
#include "version.h"

namespace nextlogon::testing {
namespace {

TEST(SelectionScreen, TheExamplesByteForByte) {
  for (const ExampleRun& example : kExampleRuns) {
    FakeHost host;
    AddFakeBoard(host, {{"JOHN SMITH", "MAIN"}});
    host.input = example.reply;
    RunOutcome r = RunDoorOn(host, example.words);
    EXPECT_EQ(r.exit_code, 0) << example.name << ": " << Untagged(r.console);
    EXPECT_EQ(Printable(r.output), Printable(example.output)) << example.name;
    EXPECT_EQ(StartMenuField(host.Bytes("/board/USER.LST"), 0).substr(0, 6), std::string("\x05"
                                                                                         "FILES"))
        << example.name;
  }
}

// What each write call to the caller carried, in order: the bytes the
// output grew by before the next recorded call.
std::vector<std::string> OutputWrites(const FakeHost& host, const std::string& output) {
  std::vector<std::string> writes;
  for (size_t i = 0; i < host.calls.size(); ++i) {
    if (host.calls[i].op != Op::kWrite || host.calls[i].target != "stdout") continue;
    size_t from = host.calls[i].output_before;
    size_t to = i + 1 < host.calls.size() ? host.calls[i + 1].output_before : output.size();
    writes.push_back(output.substr(from, to - from));
  }
  return writes;
}

// The example run's write statements in order, colour sequences included
// only with ANSI; the caller chooses 2.
std::vector<std::string> ExampleStatements(bool ansi) {
  std::vector<std::string> s;
  auto color = [&](const char* code) {
    if (ansi) s.push_back(Sgr(code));
  };
  s.push_back(ansi ? kEsc + "[2J" : "\r\n");
  s.push_back("\r\n");
  color("1");
  color("33");
  s.push_back(std::string(15, ' ') + "THE BOARD\r\n");
  color("36");
  s.push_back(std::string(15, ' ') + "SysOp: JOE\r\n");
  color("34");
  s.push_back(std::string(9, ' ') + "Phone Number: 555-1234");
  s.push_back("\r\n");
  s.push_back("\r\n");
  // Entry 1 is the caller's present start menu: white.
  const char* entries[][4] = {{"1", "37", "37", "Main menu"}, {"2", "32", "35", "Files"}};
  for (const auto& [number, number_color, description_color, description] : entries) {
    color("33");
    s.push_back("  [");
    color(number_color);
    s.push_back(number);
    color("33");
    s.push_back("]");
    color("34");
    s.push_back(" - ");
    color(description_color);
    s.push_back(std::string(description) + "\r\n");
  }
  s.push_back("\r\n");
  color("31");
  s.push_back("Enter Selection (");
  color("36");
  s.push_back("1");
  color("37");
  s.push_back(" to ");
  color("36");
  s.push_back("2");
  color("31");
  s.push_back(ansi ? "), " + kEsc + "[1;34mJohn Smith" + kEsc + "[31m : " : "), John Smith : ");
  color("37");
  s.push_back("\r\n");
  s.push_back("At your next logon, you will start\r\n");
  s.push_back("with ");
  color("35");
  s.push_back("Files");
  color("32");
  s.push_back(".\r\n");
  s.push_back("\r\n");
  return s;
}

// The split of `text` into blocks of 128 bytes, the last one shorter.
std::vector<std::string> Blocks(const std::string& text) {
  std::vector<std::string> blocks;
  for (size_t at = 0; at < text.size(); at += 128) blocks.push_back(text.substr(at, 128));
  return blocks;
}

// On a character device each write statement is one write call; elsewhere
// the screen goes in 128-byte blocks, the rest of it when the door waits
// for the reply, and the confirmation when the run ends.
TEST(SelectionScreen, WriteCallsPerStatementOnACharacterDeviceElseIn128ByteBlocks) {
  for (bool ansi : {false, true}) {
    for (bool character_device : {false, true}) {
      FakeHost host;
      AddFakeBoard(host, {{"JOHN SMITH", ansi ? "MAIN" : "NONE"}});
      host.output_character_device = character_device;
      host.input = "2\r";
      RunOutcome r = RunDoorOn(
          host, ansi ? std::vector<std::string>{"0", "1"} : std::vector<std::string>{"0"});
      ASSERT_EQ(r.exit_code, 0) << Untagged(r.console);
      std::string screen = ansi ? ExampleAnsiScreen() : ExamplePlainScreen();
      std::string confirmation = ansi ? ExampleAnsiConfirmation() : ExamplePlainConfirmation();
      std::vector<std::string> expected = ExampleStatements(ansi);
      std::string joined;
      for (const std::string& statement : expected) joined += statement;
      ASSERT_EQ(joined, screen + confirmation) << "ansi " << ansi;
      if (!character_device) {
        expected = Blocks(screen);
        for (const std::string& block : Blocks(confirmation)) expected.push_back(block);
      }
      std::vector<std::string> writes = OutputWrites(host, r.output);
      ASSERT_EQ(writes.size(), expected.size())
          << "ansi " << ansi << ", character device " << character_device;
      for (size_t i = 0; i < writes.size(); ++i) {
        EXPECT_EQ(Printable(writes[i]), Printable(expected[i]))
            << "write " << i << ", ansi " << ansi << ", character device " << character_device;
      }
    }
  }
}

TEST(SelectionScreen, TheHeaderCentresEachLineInAFortyColumnField) {
  // The board's name has room for 80 characters; the centring pad for
  // at most 20, and none once a line fills the field.
  const struct {
    size_t length;
    size_t spaces;
  } cases[] = {{0, 20}, {1, 19}, {9, 15}, {38, 1}, {39, 0}, {40, 0}, {41, 0}, {80, 0}};
  for (const auto& c : cases) {
    const std::string name(c.length, 'N');
    FakeHost host;
    AddFakeBoard(host, {{"JOHN SMITH", "MAIN"}});
    host.AddFile("/board/STATUS.DAT",
                 board::StatusRecordBytes({"/board/", name, "555-1234", "JOE"}));
    host.input = "1\r";
    RunOutcome r = RunDoorOn(host, {"0"});
    ASSERT_EQ(r.exit_code, 0) << "name length " << c.length << ": " << Untagged(r.console);
    const std::string header = "\r\n\r\n" + std::string(c.spaces, ' ') + name + "\r\n" +
                               std::string(15, ' ') + "SysOp: JOE\r\n";
    EXPECT_EQ(Printable(r.output.substr(0, header.size())), Printable(header))
        << "name length " << c.length;
  }
}

TEST(SelectionScreen, TheCurrentEntryMatchesByteForByte) {
  struct Case {
    std::string start_menu;
    Menus menus;
    bool first_is_white;
  } cases[] = {
      {"MAIN", kExampleMenus, true},
      {"main", kExampleMenus, false},
      {"MAIN", {{"Main", "MAIN "}, {"Files", "FILES"}}, false},
      {"", {{"", ""}}, true},
  };
  for (const Case& c : cases) {
    FakeHost host;
    AddFakeBoard(host, {{"X", c.start_menu}}, c.menus);
    host.input = "1\r";
    RunOutcome r = RunDoorOn(host, {"0", "1"});
    ASSERT_EQ(r.exit_code, 0) << Untagged(r.console);
    std::string white_first = Sgr("33") + "  [" + Sgr("37") + "1";
    EXPECT_EQ(r.output.find(white_first) != std::string::npos, c.first_is_white)
        << "StartMenu \"" << c.start_menu << "\", first MenuName \"" << c.menus[0].second << "\"";
  }
}

TEST(SelectionScreen, RepliesOutsideTheListAreRejectedSilently) {
  struct Case {
    std::string replies;  // sent one after another
    int prompts;          // how often the prompt was shown
    std::string stored;   // the StartMenu then stored ("" when the run ended first)
    int exit_code;
  } cases[] = {
      {"2\r", 1, "FILES", 0},
      {"0\r3\r-1\rabc\r\r1\r", 6, "MAIN", 0},
      {" 2\r", 1, "FILES", 0},
      {"2 \r1\r", 2, "MAIN", 0},
      {"+2\r", 1, "FILES", 0},
      {"$2\r", 1, "FILES", 0},
      {"65537\r2\r", 2, "FILES", 0},
      {"-65535\r1\r", 2, "MAIN", 0},
      {"2x\r1\r", 2, "MAIN", 0},
      {"1\n2\r", 2, "", 255},  // a lone line feed is part of the reply: "1\n2"
      {"1", 1, "", 255},       // the data ends before Enter: no reply came
      {"", 1, "", 255},        // no reply can come
      {"9\r", 2, "", 255},     // nothing after a rejected reply
      {"9\r\x1a"
       "1\r",
       2, "", 255},  // character 26 ends the caller's data
      {std::string("x\r\0"
                   "2\r\0",
                   6),
       2, "FILES", 0},  // a telnet client's bare Enter
      {std::string("\0"
                   "2\r1\r",
                   5),
       2, "MAIN", 0},  // a NUL elsewhere is part of the reply
      {std::string("x\r\n\0"
                   "2\r1\r",
                   8),
       3, "MAIN", 0},  // one byte only after the CR
  };
  for (const Case& c : cases) {
    FakeHost host;
    AddFakeBoard(host, {{"JOHN SMITH", "NONE"}});
    host.input = c.replies;
    std::string before = host.Bytes("/board/USER.LST");
    RunOutcome r = RunDoorOn(host, {"0"});
    EXPECT_EQ(r.exit_code, c.exit_code) << "replies \"" << Printable(c.replies) << "\"";
    size_t prompts = 0;
    for (size_t at = 0; (at = r.output.find("Enter Selection", at)) != std::string::npos; ++at) {
      ++prompts;
    }
    EXPECT_EQ(prompts, static_cast<size_t>(c.prompts))
        << "replies \"" << Printable(c.replies) << "\"";
    // Nothing at all stands between a rejected reply and the next prompt.
    size_t repeats = 0;
    for (size_t at = 0; (at = r.output.find(" : Enter Selection", at)) != std::string::npos; ++at) {
      ++repeats;
    }
    EXPECT_EQ(repeats + 1, prompts) << "replies \"" << Printable(c.replies) << "\"";
    const std::string& after = host.Bytes("/board/USER.LST");
    if (c.exit_code == 0) {
      std::string field = StartMenuField(after, 0);
      EXPECT_EQ(field.substr(1, static_cast<unsigned char>(field[0])), c.stored)
          << "replies \"" << Printable(c.replies) << "\"";
    } else {
      EXPECT_EQ(after, before) << "replies \"" << Printable(c.replies) << "\"";
      EXPECT_EQ(r.output.find("Runtime error"), std::string::npos);
    }
  }
}

TEST(SelectionScreen, AnEmptyMenuFileOffersOneEmptyChoice) {
  FakeHost host;
  AddFakeBoard(host, {{"A", "MAIN"}}, {});
  host.input = "1\r";
  RunOutcome r = RunDoorOn(host, {});
  ASSERT_EQ(r.exit_code, 0) << Untagged(r.console);
  EXPECT_NE(r.output.find("  [1] - \r\n\r\nEnter Selection (1 to 1), A : "), std::string::npos);
  EXPECT_EQ(StartMenuField(host.Bytes("/board/USER.LST"), 0)[0], '\0');
}

TEST(DoorRun, CommandLineWordsChooseTheRecordAndColor) {
  struct Case {
    std::vector<std::string> words;
    size_t record;
    bool ansi;
  } cases[] = {
      {{}, 0, false},          {{"3"}, 3, false},     {{"$0A"}, 10, false},
      {{"7x"}, 0, false},      {{"3", "1"}, 3, true}, {{"3", "01"}, 3, false},
      {{"3", "1x"}, 3, false}, {{"3\t1"}, 3, true},   {{"3", "1", "extra"}, 3, true},
  };
  for (const Case& c : cases) {
    std::vector<board::UserFields> users;
    for (int i = 0; i < 12; ++i) users.push_back({"CALLER " + std::to_string(i), "MAIN"});
    FakeHost host;
    AddFakeBoard(host, users);
    host.input = "2\r";
    std::string before = host.Bytes("/board/USER.LST");
    RunOutcome r = RunDoorOn(host, c.words);
    std::string words;
    for (const auto& w : c.words) words += "[" + w + "]";
    ASSERT_EQ(r.exit_code, 0) << words << " " << Untagged(r.console);
    std::string name_then_colon =
        "Caller " + std::to_string(c.record) + (c.ansi ? "\x1b[31m : " : " : ");
    EXPECT_NE(r.output.find(name_then_colon), std::string::npos) << words;
    EXPECT_EQ(r.output.find('\x1b') != std::string::npos, c.ansi) << words;
    const std::string& after = host.Bytes("/board/USER.LST");
    for (size_t n = 0; n < users.size(); ++n) {
      std::string want = n == c.record ? std::string(
                                             "\x05"
                                             "FILES")
                                       : before.substr(n * 893 + 825, 6);
      EXPECT_EQ(after.substr(n * 893 + 825, 6), want) << words << " record " << n;
    }
  }
}

// Every idle setting, good or not: the limit a silent caller is held to,
// and the console line that tells the sysop of a value that is no whole
// number of seconds, in a call the caller ends too.
TEST(DoorRun, ACallerSilentForTheIdleLimitIsToldWhyAndNothingIsWritten) {
  auto told_of = [](const std::string& value) {
    return "nextlogon: NEXTLOGON_IDLE=\"" + value +
           "\" is not a whole number of seconds; the idle limit is 300 s\n";
  };
  const struct Case {
    std::vector<std::string> env;
    unsigned limit;
    std::string console_line;  // after the banner; "" for none
  } cases[] = {
      {{}, 300, ""},
      {{"NEXTLOGON_IDLE=7"}, 7, ""},
      {{"NEXTLOGON_IDLE=0"}, 0, ""},
      {{"NEXTLOGON_IDLE=-5"}, 300, told_of("-5")},
      {{"NEXTLOGON_IDLE=-3"}, 300, told_of("-3")},
      {{"NEXTLOGON_IDLE=ten"}, 300, told_of("ten")},
      {{"NEXTLOGON_IDLE=5m"}, 300, told_of("5m")},
      {{"NEXTLOGON_IDLE=2.5"}, 300, told_of("2.5")},
  };
  FakeHost good;
  AddFakeBoard(good, {{"JOHN SMITH", "MAIN"}});
  good.input = "1\r";
  ASSERT_EQ(RunDoorOn(good, {"0"}, {"PATH=/usr/bin:/bin"}).exit_code, 0) << good.console;
  for (const Case& c : cases) {
    const std::string where = c.env.empty() ? "no setting" : c.env[0];
    std::vector<std::string> env = {"PATH=/usr/bin:/bin"};
    env.insert(env.end(), c.env.begin(), c.env.end());
    FakeHost host;
    AddFakeBoard(host, {{"JOHN SMITH", "MAIN"}});
    host.input = "9\r";
    host.input_idles = true;
    std::string before = host.Bytes("/board/USER.LST");
    RunOutcome r = RunDoorOn(host, {"0"}, env);
    EXPECT_EQ(host.idle_limit, c.limit) << where;
    EXPECT_EQ(r.exit_code, 255) << where;
    const std::string told = "\r\nNo reply in time: back to the board.\r\n";
    ASSERT_GE(r.output.size(), told.size()) << where;
    EXPECT_EQ(r.output.substr(r.output.size() - told.size()), told) << where;
    EXPECT_EQ(r.output.find("Runtime error"), std::string::npos) << where;
    EXPECT_NE(Untagged(r.console).find("nextlogon: no reply from the caller in " +
                                       std::to_string(c.limit) + " s; nothing written\n"),
              std::string::npos)
        << where << ": " << Untagged(r.console);
    EXPECT_NE(Untagged(r.console).find(c.console_line), std::string::npos)
        << where << ": " << Untagged(r.console);
    EXPECT_EQ(host.Bytes("/board/USER.LST"), before) << where;

    // A caller who chooses: the call goes on as ever, the console holds
    // the line and nothing else.
    FakeHost chooses;
    AddFakeBoard(chooses, {{"JOHN SMITH", "MAIN"}});
    chooses.input = "1\r";
    RunOutcome chosen = RunDoorOn(chooses, {"0"}, env);
    EXPECT_EQ(chosen.exit_code, 0) << where << ": " << Untagged(chosen.console);
    EXPECT_EQ(Untagged(chosen.console), Untagged(good.console) + c.console_line) << where;
  }
}

TEST(DoorRun, HelpAndVersionAnswerWithTheirWholeTextWithoutTouchingAFile) {
  const struct {
    const char* word;
    const char* text;
  } cases[] = {
      // The one source of the text, which the man page shows too.
      {"--help", kUsage},
      {"--version", "nextlogon " NEXTLOGON_VERSION "\n"},
  };
  for (const auto& c : cases) {
    FakeHost host;
    RunOutcome r = RunDoorOn(host, {c.word});
    EXPECT_EQ(r.exit_code, 0) << c.word;
    EXPECT_EQ(r.output, c.text) << c.word;
    EXPECT_EQ(Untagged(r.console), "") << c.word;
    for (const Call& call : host.calls) {
      EXPECT_NE(call.op, Op::kOpen) << c.word << ": " << call.ToString();
    }
  }
}

}  // namespace
}  // namespace nextlogon::testing
