// "nextlogon --check" as the built door, on real files: the report, the
// board left as it was, and a check that tells what a run then does.
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <iostream>
#include <map>

#include "testing/console_lines.h"
#include "testing/door_process.h"
#include "testing/fake_board.h"
#include "testing/platform_errors.h"
#include "testing/printable.h"

namespace nextlogon::testing {
namespace {

class CheckProcess : public ::testing::Test {
 protected:
  void SetUp() override {
    board_.WriteBoard({{"JOHN SMITH", "MAIN"}}, kExampleMenus);
    for (const char* name : {"STATUS.DAT", "USER.LST", "STRTMEN.DAT"}) {
      before_[name] = board_.Read(name);
    }
  }
  DoorOptions Options(std::vector<std::string> args) const {
    DoorOptions o;
    o.args = std::move(args);
    o.cwd = board_.dir();
    // No pause override: a check shows no banner, so it must not wait.
    o.env = {"PATH=/usr/bin:/bin"};
    return o;
  }
  void ExpectBoardUnchanged() const {
    for (const auto& [name, bytes] : before_) {
      EXPECT_EQ(board_.Read(name), bytes) << name;
    }
  }

  ScratchBoard board_;
  std::map<std::string, std::string> before_;
};

TEST_F(CheckProcess, AGoodBoardOnRealFiles) {
  ProcessResult r = RunDoorProcess(Options({"--check"}));
  EXPECT_EQ(r.exit_code, 0) << Untagged(r.err);
  // No banner: the console's one line shows that it takes a run's lines.
  EXPECT_EQ(Untagged(r.err), "nextlogon --check: the console takes a run's lines\n");
  EXPECT_NE(r.out.find("  file: " + board_.Path("USER.LST") + "\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("  *  1  \"Main menu\"  menu \"MAIN\"\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("  a run would show these 2 entries and store the choice in record 0\n"),
            std::string::npos)
      << r.out;
  ExpectBoardUnchanged();
}

// A STATUS.DAT that is a symbolic link is shown as the file the run
// opens, wherever the link leads and whatever that file is called.
TEST_F(CheckProcess, AStatusFileBehindALinkIsShownAsTheFileOpened) {
  ASSERT_EQ(mkdir(board_.Path("cfg").c_str(), 0755), 0);
  ASSERT_EQ(rename(board_.Path("STATUS.DAT").c_str(), board_.Path("cfg/status.dat").c_str()), 0);
  ASSERT_EQ(symlink("cfg/status.dat", board_.Path("STATUS.DAT").c_str()), 0);
  char real_dir[PATH_MAX];
  ASSERT_NE(realpath(board_.dir().c_str(), real_dir), nullptr);
  const std::string target = std::string(real_dir) + "/cfg/status.dat";

  ProcessResult r = RunDoorProcess(Options({"--check", "0"}));
  EXPECT_EQ(r.exit_code, 0) << Untagged(r.err);
  EXPECT_NE(r.out.find("STATUS.DAT\n  file: " + target + "\n  found: in the current directory\n"),
            std::string::npos)
      << r.out;
  EXPECT_EQ(r.out.find("differs"), std::string::npos) << r.out;

  // A run names the same file when it cannot read it.
  ASSERT_EQ(truncate(target.c_str(), 1000), 0);
  DoorOptions run = Options({"0"});
  run.env.push_back("NEXTLOGON_PAUSE_MS=0");
  ProcessResult real = RunDoorProcess(run);
  EXPECT_EQ(real.exit_code, 100);
  EXPECT_NE(Untagged(real.err).find("nextlogon: cannot read record 0 of " + target + ": "),
            std::string::npos)
      << Untagged(real.err);
}

TEST_F(CheckProcess, HelpTellsOfTheCheck) {
  ProcessResult r = RunDoorProcess(Options({"--help"}));
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_NE(r.out.find("nextlogon --check [RECORD]"), std::string::npos) << r.out;
}

// ---- a check and a run agree

// The outcome a run or a check tells: its exit code, and the location of
// the failure ("" when there is none).
struct Told {
  int exit_code;
  std::string location;
};

// The location in "<marker>NNN at SSSS:OOOO", or "" when there is none.
std::string LocationAfter(const std::string& text, const std::string& marker) {
  size_t at = text.find(marker);
  if (at == std::string::npos) return "";
  at = text.find(" at ", at);
  return at == std::string::npos ? "" : text.substr(at + 4, 9);
}

TEST(CheckAgreesWithARun, ATableOfBoardsCheckedBothWays) {
  struct Row {
    const char* name;
    int exit_code;  // of the check and of the run alike
    // Spoils the board in `dir`; false when this machine cannot (the row is
    // then passed over, and the test ends skipped, naming it).
    std::function<bool(ScratchBoard& board, DoorOptions& o)> spoil;
    // Where a row says more, "#" standing for the board's directory: a
    // text the check's report holds, a text of the run's console, and the
    // run's whole standard output.
    std::string report = "";
    std::string console = "";
    std::string run_out = "";
  };
  pid_t busy = -1;
  std::string passed_over;
  const Row rows[] = {
      {"a good board", 0, [](ScratchBoard&, DoorOptions&) { return true; }},
      // The other two files read-only as well: only USER.LST is written.
      {"USER.LST read-only to the board's user", 5,
       [](ScratchBoard& b, DoorOptions& o) {
         // The board's directory open to that user, or the run would end
         // at STATUS.DAT before it came to USER.LST.
         o.prefix = AsOrdinaryUser();
         return chmod(b.dir().c_str(), 0755) == 0 &&
                chmod(b.Path("STATUS.DAT").c_str(), 0444) == 0 &&
                chmod(b.Path("STRTMEN.DAT").c_str(), 0444) == 0 &&
                chmod(b.Path("USER.LST").c_str(), 0444) == 0;
       },
       "  a run would end with run-time error 5 at 0002:0050, opening USER.LST\n"
       "  the caller would see: Runtime error 005 at 0002:0050.\n"
       "  the console would show: nextlogon: cannot open #/USER.LST: Permission denied (error "
       "5)\n",
       "nextlogon: cannot open #/USER.LST: Permission denied (error 5)\n",
       "Runtime error 005 at 0002:0050.\r\n"},
      {"USER.LST append-only", 5,
       [](ScratchBoard& b, DoorOptions&) {
         std::string command = "chattr +a '" + b.Path("USER.LST") + "' 2>/dev/null";
         return std::system(command.c_str()) == 0;
       }},
      {"USER.LST a running program", 5,
       [&busy](ScratchBoard& b, DoorOptions&) {
         // A copy of a program, started: the system refuses to open it for
         // writing while it runs.
         std::string list = b.Path("USER.LST");
         std::string copy = "cp /bin/sleep '" + list + "' && chmod 755 '" + list + "'";
         if (std::system(copy.c_str()) != 0) return false;
         busy = fork();
         if (busy == 0) {
           execl(list.c_str(), "sleep", "30", static_cast<char*>(nullptr));
           _exit(127);
         }
         // Running once it has replaced the forked copy of this process.
         for (int i = 0; i < 1000; ++i) {
           char exe[64];
           std::snprintf(exe, sizeof exe, "/proc/%d/exe", busy);
           char target[4096];
           ssize_t n = readlink(exe, target, sizeof target - 1);
           if (n > 0 && std::string(target, static_cast<size_t>(n)) == list) return true;
           struct pollfd none {};
           poll(&none, 0, 1);
         }
         return false;
       }},
      {"the console a full disk", 101,
       [](ScratchBoard&, DoorOptions& o) {
         o.stderr_path = "/dev/full";
         return true;
       }},
      {"STRTMEN.DAT missing", 2,
       [](ScratchBoard& b, DoorOptions&) { return unlink(b.Path("STRTMEN.DAT").c_str()) == 0; }},
      {"a record past the end", 100,
       [](ScratchBoard&, DoorOptions& o) {
         o.args = {"7"};
         return true;
       }},
      // A descriptor number that is not open in the door is refused, as a
      // handle that is no socket is on Windows.
      {"a socket handle number", 6,
       [](ScratchBoard&, DoorOptions& o) {
         o.env.push_back("NEXTLOGON_SOCKET=4");
         return true;
       }},
      {"a socket setting that is no number", 6, [](ScratchBoard&, DoorOptions& o) {
         o.env.push_back("NEXTLOGON_SOCKET=12x");
         return true;
       }}};
  for (const Row& row : rows) {
    ScratchBoard board;
    board.WriteBoard({{"JOHN SMITH", "MAIN"}}, kExampleMenus);
    DoorOptions o;
    o.args = {"0"};
    o.cwd = board.dir();
    o.env = {"PATH=/usr/bin:/bin", "NEXTLOGON_PAUSE_MS=0"};
    if (!row.spoil(board, o)) {
      passed_over += std::string(passed_over.empty() ? "" : "; ") + row.name;
      continue;
    }
    std::map<std::string, std::string> before;
    for (const char* name : {"STATUS.DAT", "USER.LST", "STRTMEN.DAT"})
      before[name] = board.Read(name);
    auto expand = [&board](const std::string& text) {
      std::string out;
      for (char c : text) out += c == '#' ? board.dir() : std::string(1, c);
      return out;
    };
    DoorOptions check = o;
    check.args.insert(check.args.begin(), "--check");
    ProcessResult checked = RunDoorProcess(check);
    DoorOptions run = o;
    run.input = "1\r";
    ProcessResult ran = RunDoorProcess(run);
    Told by_check = {checked.exit_code,
                     LocationAfter(checked.out, "a run would end with run-time error ")};
    Told by_run = {ran.exit_code, LocationAfter(ran.out, "Runtime error ")};
    EXPECT_EQ(by_check.exit_code, row.exit_code) << row.name << "\ncheck:\n"
                                                 << checked.out << checked.err;
    EXPECT_EQ(by_run.exit_code, row.exit_code) << row.name << "\nrun:\n" << ran.err;
    EXPECT_EQ(by_check.location, by_run.location) << row.name;
    // Both sides are the door's own words, not those of a door that never
    // started (a missing binary agrees with itself, exit 127 both ways).
    EXPECT_NE(checked.out.find("nextlogon --check: what a run for record "), std::string::npos)
        << row.name << ": " << checked.out << checked.err;
    if (o.stderr_path.empty()) {
      EXPECT_NE(ran.err.find("Start menu door: the caller picks the menu"), std::string::npos)
          << row.name << ": " << ran.err;
    }
    EXPECT_FALSE(ran.out.empty()) << row.name;
    if (!row.report.empty()) {
      EXPECT_NE(checked.out.find(expand(row.report)), std::string::npos)
          << row.name << ": " << checked.out;
    }
    if (!row.console.empty()) {
      EXPECT_NE(Untagged(ran.err).find(expand(row.console)), std::string::npos)
          << row.name << ": " << Untagged(ran.err);
    }
    if (!row.run_out.empty()) {
      EXPECT_EQ(Printable(ran.out), Printable(row.run_out)) << row.name;
    }
    // A check changes no byte, and a run that fails leaves the list too.
    if (row.exit_code != 0) {
      for (const auto& [name, bytes] : before) {
        EXPECT_TRUE(board.Read(name) == bytes) << row.name << ": " << name << " changed";
      }
    }
    std::system(("chattr -a '" + board.Path("USER.LST") + "' 2>/dev/null").c_str());
    if (busy > 0) {
      kill(busy, SIGKILL);
      waitpid(busy, nullptr, 0);
      busy = -1;
    }
  }
  if (!passed_over.empty()) GTEST_SKIP() << "this machine cannot set up: " << passed_over;
}

}  // namespace
}  // namespace nextlogon::testing
