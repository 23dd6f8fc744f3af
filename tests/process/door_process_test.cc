// The built door, run as a board runs it: streams on pipes, files, devices
// and a pseudo-terminal; signals; a real file system.
#include "testing/door_process.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cctype>
#include <chrono>

#include "testing/console_lines.h"
#include "testing/example_screen.h"
#include "testing/printable.h"
#include "testing/process_board.h"
#include "version.h"

namespace nextlogon::testing {
namespace {

// Compares the whole file with the bytes kept in before_, so a change to either record, or to the
// file's length, counts as a write.
class DoorProcess : public TwoCallerBoard {
 protected:
  bool ListUnchanged() const { return board_.Read("USER.LST") == before_; }
};

TEST_F(DoorProcess, ExamplesByteForByteOverPipes) {
  for (const ExampleRun& example : kExampleRuns) {
    // A run leaves "FILES" in record 0, so the list is put back first; otherwise the StartMenu(0)
    // check below could pass on what the previous example wrote.
    board_.Write("USER.LST", before_);
    ProcessResult r = RunDoorProcess(Options(example.words, example.reply));
    EXPECT_EQ(r.exit_code, 0) << example.name << ": " << Untagged(r.err);
    EXPECT_EQ(Printable(r.out), Printable(example.output)) << example.name;
    EXPECT_EQ(StartMenu(0), "FILES") << example.name;
    // The neighbouring record must keep its menu: a write at a wrong offset, or one that is too
    // long, would show here.
    EXPECT_EQ(StartMenu(1), "MAIN") << example.name;
  }
}

// The same number 2 has to appear in three places: the exit code, the caller's report and the
// sysop's line. The whole of the output is compared, so the caller gets the report and nothing
// before it, although a reply was waiting.
TEST_F(DoorProcess, AFailureReportsOnStandardOutputAndTellsTheSysopOnTheConsole) {
  unlink(board_.Path("STRTMEN.DAT").c_str());
  ProcessResult r = RunDoorProcess(Options({"0"}, "1\r"));
  EXPECT_EQ(r.exit_code, 2);
  EXPECT_EQ(r.out, "Runtime error 002 at 0002:0090.\r\n");
  EXPECT_NE(Untagged(r.err).find("nextlogon: cannot open " + board_.Path("STRTMEN.DAT") +
                                 ": No such file or directory (error 2)\n"),
            std::string::npos)
      << Untagged(r.err);
  EXPECT_TRUE(ListUnchanged());
}

// Nothing is sent until the prompt has been seen. A door that held its output in a buffer until it
// had read a reply would leave both sides waiting, and WaitFor would fail.
TEST_F(DoorProcess, ThePromptArrivesOverAPipeBeforeAnyReply) {
  LiveDoor door(Options({"0"}), false);
  ASSERT_TRUE(door.WaitFor("John Smith : ")) << Printable(door.out());
  door.Send("2\r");
  ProcessResult r = door.Finish();
  EXPECT_EQ(r.exit_code, 0) << Untagged(r.err);
  EXPECT_EQ(StartMenu(0), "FILES");
}

TEST_F(DoorProcess, OnATerminalEnterIsAnsweredAndTheTerminalRestored) {
  LiveDoor door(Options({"0", "1"}), true);
  ASSERT_TRUE(door.WaitFor("John Smith\x1b[31m : \x1b[37m")) << Printable(door.out());
  unsigned during = 0;
  ASSERT_TRUE(door.TerminalInputFlags(&during));
  // ICRNL makes the terminal turn a received carriage return into a line feed. It must be off
  // while the door waits, so that Enter reaches it as byte 13.
  EXPECT_EQ(during & ICRNL, 0u);
  door.Send("2\r");  // what a terminal sends for Enter
  ProcessResult r = door.Finish();
  EXPECT_EQ(r.exit_code, 0) << Untagged(r.err);
  EXPECT_NE(r.out.find("At your next logon"), std::string::npos) << Printable(r.out);
  EXPECT_EQ(StartMenu(0), "FILES");
  // Read again after Finish, since only the modes left behind by an ended door matter here. This
  // test looks at one flag; the signal tests in door_endings_test.cc compare the terminal's modes
  // before and after.
  unsigned after = 0;
  ASSERT_TRUE(door.TerminalInputFlags(&after));
  EXPECT_NE(after & ICRNL, 0u) << "the terminal was left changed";
}

TEST_F(DoorProcess, TheBannerStaysOnTheConsole) {
  DoorOptions o = Options({"0"}, "1\r");
  o.stdout_path = board_.Path("caller.txt");
  ProcessResult r = RunDoorProcess(o);
  EXPECT_EQ(r.exit_code, 0) << Untagged(r.err);
  std::string file = board_.Read("caller.txt");
  // rfind with position 0 matches only at the start, so the file must open with the screen's two
  // empty lines and hold no banner before them.
  EXPECT_EQ(file.rfind("\r\n\r\n", 0), 0u) << Printable(file);
  EXPECT_EQ(file.find("nextlogon"), std::string::npos);
  EXPECT_NE(Untagged(r.err).find("nextlogon " NEXTLOGON_VERSION), std::string::npos)
      << Untagged(r.err);
}

TEST_F(DoorProcess, AFullDiskForTheCallersOutputEndsWith101) {
  DoorOptions o = Options({"0"}, "1\r");
  // Every write to /dev/full fails with ENOSPC, so the first text for the caller already fails.
  // The exit code is the door's own number 101, not the system's errno.
  o.stdout_path = "/dev/full";
  ProcessResult r = RunDoorProcess(o);
  EXPECT_EQ(r.exit_code, 101);
  EXPECT_NE(Untagged(r.err).find("nextlogon: cannot write the header to standard output: "
                                 "No space left on device (error 101)"),
            std::string::npos)
      << Untagged(r.err);
  EXPECT_TRUE(ListUnchanged());
}

TEST_F(DoorProcess, ABreakDuringTheBannerIsToldOnTheConsole) {
  DoorOptions o = Options({"0"});
  // The assignment replaces the whole environment, so PATH has to be given again. A pause of
  // 600000 ms is ten minutes: the run can end soon only through the signal.
  o.env = {"PATH=/usr/bin:/bin", "NEXTLOGON_PAUSE_MS=600000"};
  LiveDoor door(o, false);
  // Waiting for the end of the banner's last line puts the signal after the banner text and before
  // the screen, which is why the caller's output must be empty.
  ASSERT_TRUE(door.WaitForConsole("starts at.\r\n"));
  door.Signal(SIGINT);
  ProcessResult r = door.Finish();
  EXPECT_EQ(r.exit_code, 255);
  EXPECT_EQ(r.out, "");
  EXPECT_NE(
      Untagged(r.err).find("starts at.\r\nnextlogon: ^C: a keyboard break ended the call; nothing "
                           "written\n"),
      std::string::npos)
      << Printable(Untagged(r.err));
}

TEST_F(DoorProcess, WithoutTheTestSettingTheBannerHoldsForItsPause) {
  // The one test that waits: the board's own pause is part of the door.
  unlink(board_.Path("STRTMEN.DAT").c_str());
  // With STRTMEN.DAT gone the run ends with error 2 and needs no reply, so the time measured is
  // the pause plus a little work. The environment below leaves out NEXTLOGON_PAUSE_MS, so the
  // built-in pause applies.
  DoorOptions o = Options({"0"});
  o.env = {"PATH=/usr/bin:/bin"};
  auto start = std::chrono::steady_clock::now();
  ProcessResult r = RunDoorProcess(o);
  auto elapsed = std::chrono::steady_clock::now() - start;
  EXPECT_EQ(r.exit_code, 2);
  EXPECT_GE(elapsed, std::chrono::milliseconds(2500));
  EXPECT_LT(elapsed, std::chrono::milliseconds(10000));
}

TEST_F(DoorProcess, AClosedConsoleDescriptorNeverLandsInABoardFile) {
  // Started with descriptor 2 closed, USER.LST would otherwise get it, and
  // the sysop's line for the missing STRTMEN.DAT would be written into it.
  unlink(board_.Path("STRTMEN.DAT").c_str());
  DoorOptions o = Options({"0"}, "1\r");
  o.close_stderr = true;
  ProcessResult r = RunDoorProcess(o);
  EXPECT_EQ(r.exit_code, 2);
  EXPECT_TRUE(ListUnchanged());
  EXPECT_EQ(r.out, "Runtime error 002 at 0002:0090.\r\n");
}

// A list the board's user cannot write is in the table of boards that a
// check and a run see alike (door_check_test.cc).
TEST_F(DoorProcess, ProtectedStatusAndMenuFilesAreRead) {
  // The directory must be open to other users for reading and searching, or the run below could
  // fail before it came to the files' own modes.
  ASSERT_EQ(chmod(board_.dir().c_str(), 0755), 0);
  ASSERT_EQ(chmod(board_.Path("STATUS.DAT").c_str(), 0444), 0);
  ASSERT_EQ(chmod(board_.Path("STRTMEN.DAT").c_str(), 0444), 0);
  ASSERT_EQ(chmod(board_.Path("USER.LST").c_str(), 0666), 0);
  DoorOptions o = Options({"0"}, "2\r");
  // Root passes over permission bits, so in a run as root the 0444 modes would prove nothing.
  o.prefix = AsOrdinaryUser();
  ProcessResult r = RunDoorProcess(o);
  EXPECT_EQ(r.exit_code, 0) << Untagged(r.err);
  EXPECT_EQ(StartMenu(0), "FILES");
}

std::string LowerCase(std::string name) {
  // std::tolower is undefined for negative values other than EOF, hence the cast to unsigned char
  // first.
  for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return name;
}

void StatusFileElsewhereInLowerCase(const ScratchBoard& board, const ScratchBoard& elsewhere) {
  // An ASSERT here leaves only this helper; the test itself stops because the call is wrapped in
  // ASSERT_NO_FATAL_FAILURE. rename does not work across file systems, so both directories must
  // lie on the same one.
  ASSERT_EQ(rename(board.Path("STATUS.DAT").c_str(), elsewhere.Path("status.dat").c_str()), 0);
}

TEST_F(DoorProcess, BoardFilesUnderOtherCaseFormsAreFound) {
  const struct {
    const char* name;
    // Changes the board; `elsewhere` is a second directory PATH may name.
    void (*prepare)(const ScratchBoard& board, const ScratchBoard& elsewhere);
    std::string path;  // "@" stands for `elsewhere`
    std::vector<std::string> args;
    int exit_code;
    std::string shown;    // on success: a text the caller must have been shown
    std::string console;  // on a failure: a text of the sysop's line; "#" is the board
    std::string list;     // the user list's name as the run leaves it
  } cases[] = {
      {"STATUS.DAT in lower case along PATH, after a missing and an empty entry",
       StatusFileElsewhereInLowerCase,
       "/nonexistent::@",
       {"0"},
       0,
       "THE BOARD\r\n",
       "",
       "USER.LST"},
      {"STATUS.DAT in lower case where PATH does not lead",
       StatusFileElsewhereInLowerCase,
       "/nonexistent",
       {"0"},
       2,
       "",
       "cannot find STATUS.DAT in the current directory #/ or on PATH \"/nonexistent\"",
       "USER.LST"},
      {"of several case forms the first in byte order is read",
       [](const ScratchBoard& b, const ScratchBoard&) {
         unlink(b.Path("STATUS.DAT").c_str());
         // In byte order capitals come before small letters: "Status.dat", then "sTATUS.dat", then
         // "status.DAT". They are created in another order, so neither the first nor the last one
         // written is the right answer, and the system name on the screen tells which was read.
         for (const auto& [form, system] : std::vector<std::pair<std::string, std::string>>{
                  {"status.DAT", "LAST"}, {"Status.dat", "FIRST"}, {"sTATUS.dat", "MIDDLE"}}) {
           b.Write(form, board::StatusRecordBytes({b.dir() + "/", system, "1", "S"}));
         }
       },
       "/nonexistent",
       {"0"},
       0,
       "FIRST\r\n",
       "",
       "USER.LST"},
      {"all three files copied with lower-case names",
       [](const ScratchBoard& b, const ScratchBoard&) {
         for (const char* name : {"STATUS.DAT", "USER.LST", "STRTMEN.DAT"}) {
           ASSERT_EQ(rename(b.Path(name).c_str(), b.Path(LowerCase(name)).c_str()), 0) << name;
         }
       },
       "/nonexistent",
       {"1"},
       0,
       "THE BOARD\r\n",
       "",
       "user.lst"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case renames or removes files, so it gets two fresh directories instead of the
    // fixture's board.
    ScratchBoard board, elsewhere;
    board.WriteBoard({{"JOHN SMITH", "MAIN"}, {"SECOND", "MAIN"}}, kExampleMenus);
    std::string before = board.Read("USER.LST");
    ASSERT_NO_FATAL_FAILURE(c.prepare(board, elsewhere));
    DoorOptions o;
    o.args = c.args;
    o.cwd = board.dir();
    o.input = "2\r";
    std::string path;
    // For example "/nonexistent::@" becomes a missing directory, an empty entry and the path of
    // `elsewhere`.
    for (char ch : c.path) path += ch == '@' ? elsewhere.dir() : std::string(1, ch);
    o.env = {"PATH=" + path, "NEXTLOGON_PAUSE_MS=0"};
    ProcessResult r = RunDoorProcess(o);

    EXPECT_EQ(r.exit_code, c.exit_code) << Untagged(r.err);
    std::string expected = before;
    if (c.exit_code == 0) {
      EXPECT_NE(r.out.find(c.shown), std::string::npos) << Printable(r.out);
      size_t record = static_cast<size_t>(std::stoul(c.args[0]));
      // Records are 893 bytes and the menu field starts at 825, so record 1 is changed at 893 +
      // 825 = 1718. Six bytes are replaced: the length 5 and "FILES". The literal is split because
      // "\x05F" would be read as one hexadecimal escape.
      expected.replace(record * 893 + 825, 6,
                       "\x05"
                       "FILES");
    } else {
      std::string told;
      for (char ch : c.console) told += ch == '#' ? board.dir() : std::string(1, ch);
      EXPECT_NE(Untagged(r.err).find(told), std::string::npos) << Untagged(r.err);
    }
    // Reading under the case's own list name also shows that the run kept that name. After a
    // failure `expected` is still the untouched list.
    EXPECT_EQ(board.Read(c.list), expected);
  }
}

}  // namespace
}  // namespace nextlogon::testing
