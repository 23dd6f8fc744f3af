// The built door, run as a board runs it: streams on pipes, files, devices
// and a pseudo-terminal; signals; a real file system.
#include "door_process.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cctype>
#include <chrono>

#include "example_screen.h"
#include "printable.h"

namespace nextlogon::testing {
namespace {

const std::vector<std::pair<std::string, std::string>> kMenus = {{"Main menu", "MAIN"},
                                                                 {"Files", "FILES"}};

// Each test gets its own scratch board with two users, both starting at MAIN. The list's bytes are
// kept in before_, so a test can show that a run which should save nothing left the whole file
// alone.
class DoorProcess : public ::testing::Test {
 protected:
  void SetUp() override {
    board_.WriteBoard({{"JOHN SMITH", "MAIN"}, {"SECOND", "MAIN"}}, kMenus);
    before_ = board_.Read("USER.LST");
  }
  DoorOptions Options(std::vector<std::string> args, std::string input = "") const {
    DoorOptions o;
    o.args = std::move(args);
    o.cwd = board_.dir();
    o.input = std::move(input);
    return o;
  }
  // Records are 893 bytes long and the field starts at byte 825 of its record, so record 1's is at
  // 893 + 825 = 1718. Its first byte is the length and up to eight characters follow: 5 and then
  // FILES.
  std::string StartMenu(size_t record) const {
    std::string field = board_.Read("USER.LST").substr(record * 893 + 825, 9);
    // The cast keeps a length byte above 127 from turning negative where char is signed.
    return field.substr(1, static_cast<unsigned char>(field[0]));
  }
  bool ListUnchanged() const { return board_.Read("USER.LST") == before_; }

  ScratchBoard board_;
  std::string before_;
};

TEST_F(DoorProcess, ExamplesByteForByteOverPipes) {
  ProcessResult plain = RunDoorProcess(Options({"0"}, "2\r\n"));
  EXPECT_EQ(plain.exit_code, 0) << plain.err;
  // The plain example's caller starts nowhere in particular; here MAIN is
  // current, which only colour shows.
  EXPECT_EQ(plain.out, ExamplePlainScreen() + ExamplePlainConfirmation());
  EXPECT_EQ(StartMenu(0), "FILES");

  // The first run saved FILES, so the original list is put back to make MAIN the current menu
  // again for the coloured screen.
  board_.Write("USER.LST", before_);
  ProcessResult ansi = RunDoorProcess(Options({"0", "1"}, "2\r"));
  EXPECT_EQ(ansi.exit_code, 0) << ansi.err;
  EXPECT_EQ(Printable(ansi.out), Printable(ExampleAnsiScreen() + ExampleAnsiConfirmation()));
  EXPECT_EQ(StartMenu(0), "FILES");
  // Only the caller's own record may change; the second user keeps MAIN.
  EXPECT_EQ(StartMenu(1), "MAIN");
}

TEST_F(DoorProcess, AFailureReportsOnStandardOutputAndTellsTheSysopOnTheConsole) {
  unlink(board_.Path("STRTMEN.DAT").c_str());
  ProcessResult r = RunDoorProcess(Options({"0"}, "1\r"));
  EXPECT_EQ(r.exit_code, 2);
  // The whole output is compared, so this also shows that no part of the menu screen was sent
  // before the failure.
  EXPECT_EQ(r.out, "Runtime error 002 at 0002:0090.\r\n");
  EXPECT_NE(r.err.find("nextlogon: cannot open " + board_.Path("STRTMEN.DAT") +
                       ": No such file or directory (error 2)\n"),
            std::string::npos)
      << r.err;
  EXPECT_TRUE(ListUnchanged());
}

TEST_F(DoorProcess, ACallerWhoseInputEndsLeavesTheListAlone) {
  // Three ways to run dry: no input at all, a number beyond the two menus, and letters with no
  // Enter. Each must end with 255 and without a save.
  for (const char* input : {"", "9\r", "abc"}) {
    ProcessResult r = RunDoorProcess(Options({"0"}, input));
    EXPECT_EQ(r.exit_code, 255) << "input \"" << Printable(input) << "\"";
    EXPECT_EQ(r.out.find("Runtime error"), std::string::npos);
    EXPECT_TRUE(ListUnchanged()) << "input \"" << Printable(input) << "\"";
  }
}

TEST_F(DoorProcess, ThePromptArrivesOverAPipeBeforeAnyReply) {
  LiveDoor door(Options({"0"}), false);
  // The reply is sent only after the prompt has been seen. A prompt left in a buffer would never
  // arrive here, since the door would be waiting for input at the same time.
  ASSERT_TRUE(door.WaitFor("John Smith : ")) << Printable(door.out());
  door.Send("2\r");
  ProcessResult r = door.Finish();
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(StartMenu(0), "FILES");
}

TEST_F(DoorProcess, OnATerminalEnterIsAnsweredAndTheTerminalRestored) {
  LiveDoor door(Options({"0", "1"}), true);
  ASSERT_TRUE(door.WaitFor("John Smith\x1b[31m : \x1b[37m")) << Printable(door.out());
  unsigned during = 0;
  ASSERT_TRUE(door.TerminalInputFlags(&during));
  // ICRNL makes the terminal driver turn a carriage return into a newline. It has to be off while
  // the door reads, so that Enter arrives as the byte the terminal sent.
  EXPECT_EQ(during & ICRNL, 0u);
  door.Send("2\r");  // what a terminal sends for Enter
  ProcessResult r = door.Finish();
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_NE(r.out.find("At your next logon"), std::string::npos) << Printable(r.out);
  EXPECT_EQ(StartMenu(0), "FILES");
  unsigned after = 0;
  // The flags are read again only after Finish, when the door has ended and its last change to the
  // terminal is in place.
  ASSERT_TRUE(door.TerminalInputFlags(&after));
  EXPECT_NE(after & ICRNL, 0u) << "the terminal was left changed";
}

TEST_F(DoorProcess, OnATerminalABreakRestoresTheTerminalToo) {
  LiveDoor door(Options({"0"}), true);
  ASSERT_TRUE(door.WaitFor("John Smith : ")) << Printable(door.out());
  // The signal arrives while the door waits at the prompt with the terminal already changed, so
  // this covers restoring it on the way out of a break.
  door.Signal(SIGINT);
  ProcessResult r = door.Finish();
  EXPECT_EQ(r.exit_code, 255);
  unsigned after = 0;
  ASSERT_TRUE(door.TerminalInputFlags(&after));
  EXPECT_NE(after & ICRNL, 0u);
  EXPECT_TRUE(ListUnchanged());
}

TEST_F(DoorProcess, TheBannerStaysOnTheConsole) {
  DoorOptions o = Options({"0"}, "1\r");
  o.stdout_path = board_.Path("caller.txt");
  ProcessResult r = RunDoorProcess(o);
  EXPECT_EQ(r.exit_code, 0) << r.err;
  std::string file = board_.Read("caller.txt");
  // rfind with position 0 can match only at the start, so this asks whether the file begins with
  // the two blank lines; a banner sent to the caller would come before them.
  EXPECT_EQ(file.rfind("\r\n\r\n", 0), 0u) << Printable(file);
  EXPECT_EQ(file.find("nextlogon"), std::string::npos);
  EXPECT_NE(r.err.find("nextlogon 1.0.0"), std::string::npos) << r.err;
}

TEST_F(DoorProcess, AFullDiskForTheCallersOutputEndsWith101) {
  DoorOptions o = Options({"0"}, "1\r");
  // Every write to /dev/full fails with ENOSPC, so the very first text for the caller is refused.
  // The list must still be as it was, because the run ends before any choice is read.
  o.stdout_path = "/dev/full";
  ProcessResult r = RunDoorProcess(o);
  EXPECT_EQ(r.exit_code, 101);
  EXPECT_NE(r.err.find("nextlogon: cannot write the header to standard output: "
                       "No space left on device (error 101)"),
            std::string::npos)
      << r.err;
  EXPECT_TRUE(ListUnchanged());
}

TEST_F(DoorProcess, ABreakAtThePromptEndsWith255AndNoReport) {
  for (int signal_number : {SIGINT, SIGHUP, SIGTERM}) {
    // A signal ends the door, so each of the three gets a process of its own.
    LiveDoor door(Options({"0"}), false);
    ASSERT_TRUE(door.WaitFor("John Smith : "));
    door.Signal(signal_number);
    ProcessResult r = door.Finish();
    EXPECT_EQ(r.exit_code, 255) << "signal " << signal_number;
    EXPECT_EQ(r.out.find("Runtime error"), std::string::npos);
    EXPECT_TRUE(ListUnchanged());
  }
}

TEST_F(DoorProcess, ABreakDuringTheBannerEchoesOnTheConsole) {
  DoorOptions o = Options({"0"});
  // Ten minutes of pause guarantee that the signal lands while the banner is held. The test ends
  // quickly only because the break cuts the pause short.
  o.env = {"PATH=/usr/bin:/bin", "NEXTLOGON_PAUSE_MS=600000"};
  LiveDoor door(o, false);
  ASSERT_TRUE(door.WaitForConsole("starts at.\r\n"));
  door.Signal(SIGINT);
  ProcessResult r = door.Finish();
  EXPECT_EQ(r.exit_code, 255);
  // The break comes before the menu screen, so the caller has been sent nothing.
  EXPECT_EQ(r.out, "");
  EXPECT_NE(r.err.find("starts at.\r\n^C\r\n"), std::string::npos) << Printable(r.err);
}

TEST_F(DoorProcess, WithoutTheTestSettingTheBannerHoldsForItsPause) {
  // The one test that waits: the board's own pause is part of the door.
  unlink(board_.Path("STRTMEN.DAT").c_str());
  DoorOptions o = Options({"0"});
  // Assigning env replaces the whole list, which leaves the door without NEXTLOGON_PAUSE_MS.
  o.env = {"PATH=/usr/bin:/bin"};
  auto start = std::chrono::steady_clock::now();
  ProcessResult r = RunDoorProcess(o);
  auto elapsed = std::chrono::steady_clock::now() - start;
  EXPECT_EQ(r.exit_code, 2);
  // With the menu file gone the door ends by itself after the banner, so the time measured is
  // mostly the pause. The upper limit is wide to allow for a slow machine.
  EXPECT_GE(elapsed, std::chrono::milliseconds(2500));
  EXPECT_LT(elapsed, std::chrono::milliseconds(10000));
}

TEST_F(DoorProcess, AClosedConsoleDescriptorNeverLandsInABoardFile) {
  // Started with descriptor 2 closed, USER.LST would otherwise get it, and
  // the sysop's line for the missing STRTMEN.DAT would be written into it.
  unlink(board_.Path("STRTMEN.DAT").c_str());
  DoorOptions o = Options({"0"}, "1\r");
  // POSIX gives a newly opened file the lowest free descriptor, so with 2 closed a board file
  // could take the console's place.
  o.close_stderr = true;
  ProcessResult r = RunDoorProcess(o);
  EXPECT_EQ(r.exit_code, 2);
  EXPECT_TRUE(ListUnchanged());
  EXPECT_EQ(r.out, "Runtime error 002 at 0002:0090.\r\n");
}

TEST_F(DoorProcess, AProtectedStatusFileIsReadAndAProtectedListRefused) {
  // As root every file is writable, so the door runs as an ordinary user.
  std::vector<std::string> as_user;
  if (geteuid() == 0) {
    as_user = {"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", "--"};
  }
  // The door may run as another user than the owner of the scratch directory, who needs search
  // permission on it and, for the list, write permission for others.
  ASSERT_EQ(chmod(board_.dir().c_str(), 0755), 0);
  ASSERT_EQ(chmod(board_.Path("STATUS.DAT").c_str(), 0444), 0);
  ASSERT_EQ(chmod(board_.Path("STRTMEN.DAT").c_str(), 0444), 0);
  ASSERT_EQ(chmod(board_.Path("USER.LST").c_str(), 0666), 0);
  DoorOptions o = Options({"0"}, "2\r");
  o.prefix = as_user;
  ProcessResult r = RunDoorProcess(o);
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(StartMenu(0), "FILES");

  ASSERT_EQ(chmod(board_.Path("USER.LST").c_str(), 0444), 0);
  // The run above saved FILES, so before_ no longer matches and a new copy is needed for the
  // comparison.
  std::string before = board_.Read("USER.LST");
  r = RunDoorProcess(o);
  EXPECT_EQ(r.exit_code, 5) << r.err;
  EXPECT_EQ(r.out, "Runtime error 005 at 0002:0050.\r\n");
  EXPECT_NE(r.err.find("Permission denied (error 5)"), std::string::npos) << r.err;
  EXPECT_EQ(board_.Read("USER.LST"), before);
}

TEST_F(DoorProcess, StatusFileFoundAlongPathWithItsCaseChanged) {
  ScratchBoard elsewhere;
  // The file is moved, not copied, so the current directory no longer holds it under any case.
  // rename works only within one file system, hence the assertion.
  ASSERT_EQ(rename(board_.Path("STATUS.DAT").c_str(), elsewhere.Path("status.dat").c_str()), 0);
  DoorOptions o = Options({"0"}, "2\r");
  // This PATH has three entries: a directory that does not exist, an empty one between the two
  // colons, and the one with the file. The first two must not stop the search.
  o.env = {"PATH=/nonexistent::" + elsewhere.dir(), "NEXTLOGON_PAUSE_MS=0"};
  ProcessResult r = RunDoorProcess(o);
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(StartMenu(0), "FILES");

  o.env = {"PATH=/nonexistent", "NEXTLOGON_PAUSE_MS=0"};
  r = RunDoorProcess(o);
  EXPECT_EQ(r.exit_code, 2);
  EXPECT_NE(r.err.find("cannot find STATUS.DAT in the current directory " + board_.dir() +
                       "/ or on PATH \"/nonexistent\""),
            std::string::npos)
      << r.err;
}

TEST_F(DoorProcess, OfSeveralCaseFormsTheFirstInByteOrderIsRead) {
  unlink(board_.Path("STATUS.DAT").c_str());
  // Capitals sort before small letters in ASCII, so the order is Status.dat, sTATUS.dat,
  // status.DAT. They are written in another order, so that taking the oldest or the newest file
  // would give the wrong name.
  for (const auto& [name, system] : std::vector<std::pair<std::string, std::string>>{
           {"status.DAT", "LAST"}, {"Status.dat", "FIRST"}, {"sTATUS.dat", "MIDDLE"}}) {
    board_.Write(name, board::StatusRecordBytes({board_.dir() + "/", system, "1", "S"}));
  }
  ProcessResult r = RunDoorProcess(Options({"0"}, "1\r"));
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_NE(r.out.find("FIRST\r\n"), std::string::npos) << Printable(r.out);
}

TEST_F(DoorProcess, BoardFilesCopiedWithLowerCaseNamesAreFound) {
  for (const char* name : {"STATUS.DAT", "USER.LST", "STRTMEN.DAT"}) {
    std::string lower = name;
    // tolower is undefined for negative values other than EOF, hence the cast to unsigned char.
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    ASSERT_EQ(rename(board_.Path(name).c_str(), board_.Path(lower).c_str()), 0) << name;
  }
  ProcessResult r = RunDoorProcess(Options({"1"}, "2\r"));
  EXPECT_EQ(r.exit_code, 0) << r.err;
  // Read under the small-letter name, this shows that the choice was saved in the file that was
  // found.
  std::string list = board_.Read("user.lst");
  // The literal is split because F is a hexadecimal digit: written as one, \x05F would be read as
  // a single character.
  EXPECT_EQ(list.substr(893 + 825, 6), std::string("\x05" "FILES"));
  EXPECT_EQ(list.substr(0, 893), before_.substr(0, 893));
}

}  // namespace
}  // namespace nextlogon::testing
