// How a run ends, on the fake platform: every stop, wherever it comes, ends
// the run with its own console line and nothing written; a failure of the
// write-back lets breaks go; every mode is read from the same words.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "testing/console_lines.h"
#include "testing/fake_board.h"
#include "testing/printable.h"

namespace nextlogon::testing {
namespace {

// Two callers with the same start menu, so a run for record 1 works on "B". Tests that expect
// nothing written compare USER.LST with the bytes built from this list. A reply of 2 would change
// those bytes, so a stored choice shows up as a difference.
const std::vector<board::UserFields> kUsers = {{"A", "MAIN"}, {"B", "MAIN"}};

// The index of the first recorded call of `op` on `target`.
size_t CallIndex(const std::vector<Call>& calls, Op op, const std::string& target) {
  for (size_t i = 0; i < calls.size(); ++i) {
    if (calls[i].op == op && calls[i].target == target) return i;
  }
  // A miss is reported without stopping the test, because the fatal ASSERT macros need a function
  // that returns void. The index handed back is then one past the last recorded call, so it must
  // not be used to read from the list.
  ADD_FAILURE() << "no call " << OpName(op) << "(" << target << ")";
  return calls.size();
}

// A board whose STATUS.DAT is found only in the last directory of PATH.
void AddBoardOnPath(FakeHost& host) {
  AddFakeBoard(host, kUsers);
  // The contents are held in a string of their own, so they outlive the erase and can be added
  // again under /c.
  std::string status = host.Bytes("/board/STATUS.DAT");
  host.files.erase("/board/STATUS.DAT");
  host.AddFile("/c/STATUS.DAT", status);
  host.input = "2\r";
}

// The directory that holds STATUS.DAT comes last, so a search in this order asks for it in /a and
// in /b before it finds it.
const std::vector<std::string> kPathEnv = {"PATH=/a:/b:/c"};

// A board of kUsers whose caller answers 2, a terminal console or not.
void AddAnsweringBoard(FakeHost& host, bool console_terminal = false) {
  // Faults and breaks are placed by call index, taken from a good run. The index means the same
  // call in a later run only if both hosts are set up alike up to that call, which is why both go
  // through this one helper.
  AddFakeBoard(host, kUsers);
  host.console_terminal = console_terminal;
  host.input = "2\r";
}

// A good run of record 1 on that board: its calls show where to fault the
// next run, its console what a run shows before its ending.
void RecordGoodRun(FakeHost& good, bool console_terminal = false) {
  AddAnsweringBoard(good, console_terminal);
  const RunOutcome r = RunDoorOn(good, {"1"});
  EXPECT_EQ(r.exit_code, 0) << "the good run: " << Untagged(r.console);
}

TEST(EndingRules, ABreakInThePathSearchEndsItWhateverWasRefusedBefore) {
  // A plain run and a check both search PATH, so the same ending is asked of each.
  for (bool checking : {false, true}) {
    FakeHost good;
    AddBoardOnPath(good);
    std::vector<std::string> words =
        checking ? std::vector<std::string>{"--check", "1"} : std::vector<std::string>{"1"};
    ASSERT_EQ(RunDoorOn(good, words, kPathEnv).exit_code, 0) << good.console;

    FakeHost host;
    AddBoardOnPath(host);
    // Two events in one run: the lookup in /a is refused, then the break comes at the lookup in
    // /b. The refusal is already known when the break arrives, and the run must still end with the
    // break's code 255 and line, not with error 5.
    host.fault = Fault{CallIndex(good.calls, Op::kLookup, "/a/STATUS.DAT"), 5};
    host.fault->reason = "Permission denied";
    host.break_at = CallIndex(good.calls, Op::kLookup, "/b/STATUS.DAT");
    RunOutcome r = RunDoorOn(host, words, kPathEnv);
    EXPECT_EQ(r.exit_code, 255) << "checking " << checking << ": " << Untagged(r.console);
    const std::string line = "nextlogon: ^C: a keyboard break ended the call; nothing written\n";
    // Sizes are unsigned, so with a console shorter than the line the subtraction below would wrap
    // round and substr would throw. Stopping here gives a readable failure instead.
    ASSERT_GE(Untagged(r.console).size(), line.size()) << "checking " << checking;
    EXPECT_EQ(Untagged(r.console).substr(Untagged(r.console).size() - line.size()), line)
        << "checking " << checking;
    EXPECT_EQ(host.Bytes("/board/USER.LST"), board::UserListBytes(kUsers));
    EXPECT_EQ(r.output.find("Runtime error"), std::string::npos) << Printable(r.output);
  }
}

TEST(EndingRules, ABreakWhereTheCheckAsksForASizeOrAFullNameEndsTheCheck) {
  FakeHost good;
  AddFakeBoard(good, kUsers);
  ASSERT_EQ(RunDoorOn(good, {"--check"}).exit_code, 0);
  // The good check serves as a list of places to break: each size or full-name call in it gets a
  // run of its own on a fresh host, with the break at the same index.
  for (size_t i = 0; i < good.calls.size(); ++i) {
    const Call& call = good.calls[i];
    if (call.op != Op::kFileSize && call.op != Op::kFullName) continue;
    FakeHost host;
    AddFakeBoard(host, kUsers);
    host.break_at = i;
    RunOutcome r = RunDoorOn(host, {"--check"});
    EXPECT_EQ(r.exit_code, 255) << "call " << i << " " << call.ToString();
    EXPECT_NE(Untagged(r.console).find("a keyboard break ended the call"), std::string::npos)
        << "call " << i << " " << call.ToString() << ": " << Untagged(r.console);
  }
}

TEST(EndingRules, EveryStopHasItsOwnConsoleLine) {
  struct Case {
    const char* name;
    BreakCause cause;
    const char* line;
  } cases[] = {
      {"keyboard", BreakCause::kKeyboard,
       "nextlogon: ^C: a keyboard break ended the call; nothing written\n"},
      {"hang-up signal", BreakCause::kSighup,
       "nextlogon: SIGHUP: the line or the board hung up; nothing written\n"},
      {"terminate", BreakCause::kTerminate,
       "nextlogon: SIGTERM: the board ended the call; nothing written\n"},
      {"quit", BreakCause::kQuit,
       "nextlogon: SIGQUIT: the board asked the door to quit; nothing written\n"},
  };
  FakeHost good;
  RecordGoodRun(good);
  // The read of standard input is where the run waits for the reply. A break there comes before
  // any choice is known, so the user list has to stay as it was.
  const size_t at_prompt = CallIndex(good.calls, Op::kRead, "stdin");
  for (const Case& c : cases) {
    FakeHost host;
    AddAnsweringBoard(host);
    host.break_at = at_prompt;
    host.break_cause = c.cause;
    RunOutcome r = RunDoorOn(host, {"1"});
    EXPECT_EQ(r.exit_code, 255) << c.name;
    // A good run shows the banner alone.
    EXPECT_EQ(Untagged(r.console), good.console + c.line) << c.name;
    EXPECT_EQ(host.Bytes("/board/USER.LST"), board::UserListBytes(kUsers)) << c.name;
  }
}

TEST(EndingRules, AHangUpAndTheIdleLimitTellTheSysopWhich) {
  FakeHost good;
  RecordGoodRun(good);
  const std::string& banner = good.console;
  FakeHost gone;
  AddFakeBoard(gone, kUsers);
  gone.input = "";
  RunOutcome r = RunDoorOn(gone, {"1"});
  EXPECT_EQ(r.exit_code, 255);
  EXPECT_EQ(Untagged(r.console), banner +
                                     "nextlogon: the caller hung up (standard input: end of data); "
                                     "nothing written\n");

  FakeHost idle;
  AddFakeBoard(idle, kUsers);
  idle.input = "";
  // Empty input alone reads as end of data, which is the hang-up above. With this flag the same
  // empty input is a caller who stays silent, so the run ends by the idle limit.
  idle.input_idles = true;
  r = RunDoorOn(idle, {"1"}, {"NEXTLOGON_IDLE=7"});
  EXPECT_EQ(r.exit_code, 255);
  EXPECT_EQ(idle.idle_limit, 7u);
  EXPECT_EQ(Untagged(r.console),
            banner + "nextlogon: no reply from the caller in 7 s; nothing written\n");
  EXPECT_NE(r.output.find("No reply in time: back to the board."), std::string::npos);
}

TEST(EndingRules, TheIdleLimitIsSetBeforeTheFirstByteToTheCaller) {
  // A run that fails at its first write to the caller has set the limit
  // already: the header's wait is bounded too.
  FakeHost good;
  RecordGoodRun(good);
  FakeHost host;
  AddAnsweringBoard(host);
  // The setting of 9 s differs from the 300 s used when there is none, so finding 9 on the host
  // after this failure shows that the environment was read before the first write.
  host.fault = Fault{CallIndex(good.calls, Op::kWrite, "stdout"), 162};
  RunOutcome r = RunDoorOn(host, {"1"}, {"NEXTLOGON_IDLE=9"});
  EXPECT_EQ(r.exit_code, 162) << Untagged(r.console);
  EXPECT_EQ(host.idle_limit, 9u);
}

TEST(EndingRules, AStopDuringTheWriteBackEndsAfterItWithTheChoiceStored) {
  FakeHost good;
  RecordGoodRun(good);
  const size_t write_back = CallIndex(good.calls, Op::kWrite, "/board/USER.LST");
  FakeHost host;
  AddAnsweringBoard(host);
  host.break_at = write_back;
  host.break_cause = BreakCause::kTerminate;
  RunOutcome r = RunDoorOn(host, {"1"});
  EXPECT_EQ(r.exit_code, 0) << Untagged(r.console);
  EXPECT_EQ(Untagged(r.console),
            good.console + "nextlogon: SIGTERM: the board ended the call; the choice is stored\n");
  // The expected bytes come from the good run and not from kUsers, since here the choice has to be
  // stored in spite of the signal.
  EXPECT_EQ(host.Bytes("/board/USER.LST"), good.Bytes("/board/USER.LST"));
}

TEST(EndingRules, AFailedWriteBackLetsBreaksGo) {
  // The break comes while the write-back is held, then the write-back
  // fails: the failure is what the run ends with, and the break is not
  // left held behind it (the platform is told to let go).
  FakeHost good;
  RecordGoodRun(good);
  const size_t sync = CallIndex(good.calls, Op::kSync, "/board/USER.LST");
  FakeHost host;
  AddAnsweringBoard(host);
  // The break is placed one call ahead of the fault: if the sync were call 20, the break would
  // come at 19 and the failure at 20. In the other order the run could end before the break came.
  host.break_at = sync - 1;
  host.fault = Fault{sync, 162};
  host.fault->reason = "Input/output error";
  RunOutcome r = RunDoorOn(host, {"1"});
  EXPECT_EQ(r.exit_code, 162) << Untagged(r.console);
  EXPECT_NE(r.output.find("Runtime error 162 at 0002:0080."), std::string::npos)
      << Printable(r.output);
  EXPECT_FALSE(host.breaks_held());
}

TEST(EndingRules, OnceTheBannerHasColoredTheConsoleEveryWayOutPutsItBack) {
  FakeHost good;
  RecordGoodRun(good, true);
  const size_t pause = CallIndex(good.calls, Op::kPause, "console");
  struct Case {
    const char* name;
    // Chooses between a break at the pause and a fault on a write. When it is false, the cause
    // beside it is not passed to the host.
    bool breaks;
    BreakCause cause;
    int exit_code;
    const char* line;
  } cases[] = {
      {"SIGTERM during the banner", true, BreakCause::kTerminate, 255,
       "nextlogon: SIGTERM: the board ended the call; nothing written\n"},
      {"SIGHUP during the banner", true, BreakCause::kSighup, 255,
       "nextlogon: SIGHUP: the line or the board hung up; nothing written\n"},
      {"Ctrl-C during the banner", true, BreakCause::kKeyboard, 255,
       "nextlogon: ^C: a keyboard break ended the call; nothing written\n"},
      {"a failure of the banner's line", false, BreakCause::kKeyboard, 162,
       "nextlogon: cannot write the banner to the console: injected failure (error 162)\n"},
  };
  for (const Case& c : cases) {
    FakeHost host;
    AddAnsweringBoard(host, true);
    if (c.breaks) {
      host.break_at = pause;
      host.break_cause = c.cause;
    } else {
      // The last line of the banner, while the colour is on.
      host.fault = Fault{pause - 2, 162};
    }
    RunOutcome r = RunDoorOn(host, {"1"});
    EXPECT_EQ(r.exit_code, c.exit_code) << c.name;
    const std::string restore = "\x1b[39m";
    // The sequence that restores the default text colour must stand directly before the ending's
    // line, so that the line itself is already in the console's own colour.
    const std::string tail = restore + c.line;
    ASSERT_GE(Untagged(r.console).size(), tail.size()) << c.name;
    EXPECT_EQ(Printable(Untagged(r.console).substr(Untagged(r.console).size() - tail.size())),
              Printable(tail))
        << c.name;
    // The cause alone is not enough: the failure case also carries kKeyboard, though no break is
    // sent there, and its console must not show ^C.
    const bool keyboard = c.breaks && c.cause == BreakCause::kKeyboard;
    EXPECT_EQ(Untagged(r.console).find("^C") != std::string::npos, keyboard) << c.name;
  }
}

TEST(Words, ModesAreReadFromTheSameWordsAsTheRecord) {
  struct Case {
    const char* name;
    std::vector<std::string> argv;
    bool checks;
    const char* first_line;
  } cases[] = {
      {"--check and its record in one argument",
       {"--check 1"},
       true,
       "nextlogon --check: what a run for record 1 would find; nothing is written\n"},
      {"--check after a tab",
       {"\t--check", "1"},
       true,
       "nextlogon --check: what a run for record 1 would find; nothing is written\n"},
      {"--help with a space after it", {"--help "}, false, "Usage: nextlogon RECORD [ANSI]\n"},
      {"--version before nothing", {" --version"}, false, "nextlogon "},
  };
  for (const Case& c : cases) {
    FakeHost host;
    // The caller's answer of 2 is waiting on this host as well. If a mode word were missed and an
    // ordinary run went ahead, a stored choice would show in the user list below.
    AddAnsweringBoard(host);
    RunOutcome r = RunDoorOn(host, c.argv);
    EXPECT_EQ(r.exit_code, 0) << c.name << ": " << Untagged(r.console);
    // Searching backwards from position 0 can match only at the start, so this is a test for a
    // prefix. The text after it is left open, as with the version number after "nextlogon ".
    EXPECT_EQ(r.output.rfind(c.first_line, 0), 0u) << c.name << ": " << Printable(r.output);
    EXPECT_EQ(host.Bytes("/board/USER.LST"), board::UserListBytes(kUsers)) << c.name;
    EXPECT_TRUE(host.pauses.empty()) << c.name << ": no banner for a mode";
  }
  // The same words on a platform that hands over its command tail.
  FakeHost tail;
  AddFakeBoard(tail, kUsers);
  // The tail and the argument list disagree on purpose: a heading that names record 1 can come
  // only from the tail, since the argument is "ignored".
  tail.command_tail = " --check 1";
  RunOutcome r = RunDoorOn(tail, {"ignored"});
  EXPECT_EQ(r.exit_code, 0) << Untagged(r.console);
  EXPECT_EQ(r.output.rfind("nextlogon --check: what a run for record 1", 0), 0u);
}

TEST(EndingRules, EachConsoleLineAfterTheBannerIsTiedToItsCall) {
  const struct Case {
    const char* name;
    bool console_terminal;
    std::string local_time;
    std::string line;  // after the banner
  } cases[] = {
      {"a log file: the local time first", false, "2026-12-18T21:05:09",
       "2026-12-18T21:05:09 nextlogon: the caller hung up (standard input: end of data); "
       "nothing written (record 1, process 4242)\n"},
      {"a system that cannot tell the time", false, "",
       "nextlogon: the caller hung up (standard input: end of data); nothing written "
       "(record 1, process 4242)\n"},
      {"a terminal: the sysop sees the time", true, "2026-12-18T21:05:09",
       "nextlogon: the caller hung up (standard input: end of data); nothing written "
       "(record 1, process 4242)\n"},
  };
  for (const Case& c : cases) {
    FakeHost good;
    // The good run uses the same kind of console as the case, because a terminal's banner carries
    // colour sequences and its bytes serve below as the expected start.
    RecordGoodRun(good, c.console_terminal);
    FakeHost host;
    AddFakeBoard(host, kUsers);
    host.console_terminal = c.console_terminal;
    host.local_time = c.local_time;
    host.input = "";
    RunOutcome r = RunDoorOn(host, {"1"});
    EXPECT_EQ(r.exit_code, 255) << c.name;
    // The banner keeps its bytes; the line after it carries the tags.
    EXPECT_EQ(Printable(r.console), Printable(good.console + c.line)) << c.name;
  }
}

}  // namespace
}  // namespace nextlogon::testing
