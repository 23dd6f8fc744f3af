// How a run ends when something stops it, on real pipes and
// pseudo-terminals: a signal at the prompt, during the banner, or after a
// write-back that failed while the caller takes no output; the idle limit
// over a door that cannot write. Each ending leaves its one console line,
// and none leaves the door running. strace slows and fails the
// write-back where a case needs a failure at a chosen moment.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <stdexcept>

#include "testing/console_lines.h"
#include "testing/door_process.h"
#include "testing/example_screen.h"
#include "testing/printable.h"
#include "testing/process_board.h"

namespace nextlogon::testing {
namespace {

const std::string kPrompt = "Enter Selection (1 to 2), John Smith : ";
const std::string kBannerEnd = "that the next logon starts at.";
// A door blocked on its output: in the write itself, or in a wait for room.
const std::vector<long> kWaitingToWrite = {SYS_write, SYS_poll, SYS_ppoll, SYS_pselect6};

struct SignalEnding {
  int number;
  const char* name;
  std::string line;  // the console's, without its line feed
};

const SignalEnding kSignalEndings[] = {
    {SIGINT, "SIGINT", "nextlogon: ^C: a keyboard break ended the call; nothing written"},
    {SIGHUP, "SIGHUP", "nextlogon: SIGHUP: the line or the board hung up; nothing written"},
    {SIGTERM, "SIGTERM", "nextlogon: SIGTERM: the board ended the call; nothing written"},
    {SIGQUIT, "SIGQUIT", "nextlogon: SIGQUIT: the board asked the door to quit; nothing written"},
};

const SignalEnding& EndingOf(int number) {
  for (const SignalEnding& e : kSignalEndings) {
    if (e.number == number) return e;
  }
  throw std::invalid_argument("no ending for signal " + std::to_string(number));
}

long MillisecondsSince(std::chrono::steady_clock::time_point start) {
  return static_cast<long>(std::chrono::duration_cast<std::chrono::milliseconds>(
                               std::chrono::steady_clock::now() - start)
                               .count());
}

size_t Occurrences(const std::string& text, const std::string& piece) {
  size_t n = 0;
  for (size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at + 1)) ++n;
  return n;
}

// How the system shows a call that strace holds to fail it: it has put an
// invalid number in the call's place.
constexpr long kCallStraceFails = -1;

// strace running the door with one of its system calls failed.
std::vector<std::string> StraceInjecting(const std::string& rule) {
  return {kStrace, "-f", "-o", "/dev/null", "-e", "inject=" + rule};
}

class Endings : public OneCallerBoard {
 protected:
  // The list as the caller's choice of entry 2 leaves it.
  std::string Chosen() const {
    std::string list = before_;
    list.replace(825, 6,
                 "\x05"
                 "FILES");
    return list;
  }
};

// What a console on a pipe holds after the banner's last line.
std::string AfterBanner(const std::string& console) {
  const std::string end = kBannerEnd + "\r\n";
  size_t at = console.find(end);
  return at == std::string::npos ? "(no banner) " + console : console.substr(at + end.size());
}

// A write-back that fails while the caller takes no output: the report
// cannot be delivered, and a signal must still end the run at once, with
// the failure's number. strace holds the failing call for 0.3 s, which
// leaves the test the time to stall the output before the report.
TEST_F(Endings, AFailedWriteBackWithTheOutputStalledStillEndsOnASignal) {
  struct Fault {
    const char* name;
    std::string rule;  // strace's injection
    int error;
    std::string report;
    bool record_written;  // the write reached the file and only its sync failed
  };
  const Fault faults[] = {
      {"the write of USER.LST fails (ENOSPC)", "pwrite64:error=ENOSPC:delay_exit=300000", 101,
       "Runtime error 101 at 0002:0070.", false},
      {"the sync of USER.LST fails (EIO)", "fdatasync:error=EIO:delay_exit=300000", 162,
       "Runtime error 162 at 0002:0080.", true},
  };
  for (const Fault& f : faults) {
    std::string why = WhyStraceCannot(StraceInjecting(f.rule));
    if (!why.empty()) GTEST_SKIP() << why;
  }
  struct Case {
    const Fault* fault;
    Link link;
    int signal;
  };
  // Each signal once, the faults taken in turn: how a signal ends the run
  // does not hang on which call failed, and each fault still meets two.
  std::vector<Case> cases;
  size_t turn = 0;
  for (const SignalEnding& s : kSignalEndings) {
    cases.push_back({&faults[turn++ % std::size(faults)], Link::kPipes, s.number});
  }
  cases.push_back({&faults[0], Link::kTerminal, SIGTERM});
  cases.push_back({&faults[1], Link::kTerminal, SIGHUP});

  for (const Case& c : cases) {
    const bool on_terminal = c.link == Link::kTerminal;
    const std::string where = std::string(c.fault->name) + ", " + EndingOf(c.signal).name +
                              (on_terminal ? ", a terminal's output stopped" : ", a full pipe");
    board_.Write("USER.LST", before_);
    DoorOptions o = Options();
    o.prefix = StraceInjecting(c.fault->rule);
    LiveDoor door(o, c.link);
    ASSERT_TRUE(door.WaitFor(kPrompt)) << where << ": " << Printable(door.out());
    door.Send("2\r");
    // Past everything it sends before the write-back; the report is 0.3 s away.
    ASSERT_TRUE(door.WaitUntilBlockedIn({kCallStraceFails}))
        << where << ": the door did not come to the failing call";
    door.StallOutput();
    ASSERT_TRUE(door.WaitUntilBlockedIn(kWaitingToWrite))
        << where << ": the door did not come to write its report";
    door.Signal(c.signal);
    long ms = door.MillisecondsToExit(2000);
    if (ms < 0) door.Signal(SIGKILL);
    ProcessResult r = door.Finish();

    EXPECT_GE(ms, 0) << where << ": the door still runs 2 s after the signal";
    EXPECT_EQ(r.exit_code, c.fault->error) << where << ": " << Untagged(r.err);
    EXPECT_EQ(r.out.find(c.fault->report), std::string::npos)
        << where << ": the report was delivered before the output stalled, so the case "
        << "did not take place";
    EXPECT_EQ(board_.Read("USER.LST"), c.fault->record_written ? Chosen() : before_) << where;
  }
}

// The idle limit bounds every wait on the caller from the first write to
// it on, writes included: a caller who takes no output is as idle as one
// who sends nothing.
TEST_F(Endings, TheIdleLimitEndsADoorWhoseCallerTakesNoOutput) {
  const struct Case {
    const char* name;
    Link link;
    bool stalled_from_start;
    std::function<void(LiveDoor&)> then;
  } cases[] = {
      {"a pipe full before the door starts", Link::kPipes, true, [](LiveDoor&) {}},
      {"a pipe that fills once the prompt is shown, so that the idle line cannot go", Link::kPipes,
       false,
       [](LiveDoor& d) {
         ASSERT_TRUE(d.WaitFor(kPrompt)) << Printable(d.out());
         d.StallOutput();
       }},
      {"a terminal whose output is stopped before the door starts", Link::kTerminal, true,
       [](LiveDoor&) {}},
  };
  // All at once: each waits out its own second, so together they take one.
  const auto start = std::chrono::steady_clock::now();
  std::vector<std::unique_ptr<LiveDoor>> doors;
  for (const Case& c : cases) {
    DoorOptions o = Options({"NEXTLOGON_IDLE=1"});
    o.stall_output = c.stalled_from_start;
    doors.push_back(std::make_unique<LiveDoor>(o, c.link));
  }
  std::vector<LiveDoor*> started;
  for (size_t i = 0; i < doors.size(); ++i) {
    cases[i].then(*doors[i]);
    if (HasFatalFailure()) return;
    started.push_back(doors[i].get());
  }
  const long before_waiting = MillisecondsSince(start);
  const std::vector<long> took = LiveDoor::MillisecondsToEachExit(
      started, static_cast<int>(std::max(4000 - before_waiting, 0L)));
  for (size_t i = 0; i < doors.size(); ++i) {
    const Case& c = cases[i];
    LiveDoor& door = *doors[i];
    if (took[i] < 0) door.Signal(SIGKILL);
    ProcessResult r = door.Finish();

    EXPECT_GE(took[i], 0) << c.name << ": the door still runs 4 s after its start";
    // Timed from the first start: the set-up above takes milliseconds, so a
    // door that ended early still shows.
    EXPECT_GE(before_waiting + took[i], 900) << c.name << ": ended before the idle limit was over";
    EXPECT_EQ(r.exit_code, 255) << c.name << ": " << Untagged(r.err);
    EXPECT_NE(Untagged(r.err).find("nextlogon: no reply from the caller in 1 s; nothing written\n"),
              std::string::npos)
        << c.name << ": " << Printable(Untagged(r.err));
  }
  EXPECT_EQ(board_.Read("USER.LST"), before_);
}

// Whoever stops the call at the prompt, a signal from the board or the
// caller's break on any link, it ends with 255 at once, nothing written,
// no report, the terminal as it was, and the sysop reads on the console
// which it was, in one line after the banner and nothing else.
TEST_F(Endings, ASignalAtThePromptEndsAtOnceAndLeavesItsOneLineOnTheConsole) {
  constexpr long kPromptExitMs = 100;  // a signal or a break ends the run within this
  struct Case {
    std::string name;
    Link link;
    std::function<void(LiveDoor&)> stop;
    std::string line;
  };
  std::vector<Case> cases;
  for (const SignalEnding& s : kSignalEndings) {
    cases.push_back({std::string(s.name) + " on pipes", Link::kPipes,
                     [&s](LiveDoor& d) { d.Signal(s.number); }, s.line});
    cases.push_back({std::string(s.name) + " on the caller's terminal", Link::kTerminal,
                     [&s](LiveDoor& d) { d.Signal(s.number); }, s.line});
  }
  // Byte 3 is the caller's break on every link: a terminal set as a board
  // sets it makes it SIGINT, everywhere else the door finds it among the
  // bytes.
  const struct {
    const char* name;
    Link link;
    std::string typed;
  } breaks[] = {
      {"Ctrl-C typed on the caller's terminal", Link::kTerminal, "\x03"},
      {"Ctrl-C typed after a key on the caller's terminal", Link::kTerminal, "2\x03"},
      {"Ctrl-C typed on a raw terminal, no signals", Link::kRawTerminal, "2\x03"},
      {"Ctrl-C typed on pipes", Link::kPipes, "2\x03"},
      {"Ctrl-C typed on a socket pair", Link::kSocket, "2\x03"},
      // The terminal's SIGINT and the reply after it come at once: the door
      // may read the reply before it lets the signal in, and the break must
      // still keep the write-back from starting.
      {"Ctrl-C typed with a reply after it on the caller's terminal", Link::kTerminal,
       "\x03"
       "2\r"},
  };
  for (const auto& b : breaks) {
    const std::string typed = b.typed;
    cases.push_back(
        {b.name, b.link, [typed](LiveDoor& d) { d.Send(typed); }, EndingOf(SIGINT).line});
  }
  for (const Case& c : cases) {
    LiveDoor door(Options(), c.link);
    ASSERT_TRUE(door.WaitFor(kPrompt)) << c.name << ": " << Printable(door.out());
    c.stop(door);
    long ms = door.MillisecondsToExit(2000);
    if (ms < 0) door.Signal(SIGKILL);
    ProcessResult r = door.Finish();

    EXPECT_GE(ms, 0) << c.name << ": the door still runs 2 s after the signal";
    EXPECT_LE(ms, kPromptExitMs) << c.name;
    EXPECT_EQ(r.exit_code, 255) << c.name;
    EXPECT_EQ(Printable(AfterBanner(Untagged(r.err))), Printable(c.line + "\n")) << c.name;
    EXPECT_EQ(r.out.find("Runtime error"), std::string::npos) << c.name;
    EXPECT_EQ(board_.Read("USER.LST"), before_) << c.name;
    if (OnTerminal(c.link)) {
      struct termios after;
      ASSERT_TRUE(door.TerminalModes(&after)) << c.name;
      EXPECT_TRUE(SameTerminalModes(after, door.TerminalModesBefore()))
          << c.name << ": terminal left changed";
    }
  }
}

// The banner sets a terminal console's colour and then pauses; a signal
// then ends the run with the colour put back before its line, and only a
// keyboard break shows "^C".
TEST_F(Endings, ASignalDuringTheBannerPutsTheColorBackAndSaysWhichItWas) {
  const std::string kBannerColor = "\x1b[92m";
  const std::string kColorBack = "\x1b[39m";
  for (const SignalEnding& s : kSignalEndings) {
    DoorOptions o = Options({"NEXTLOGON_PAUSE_MS=10000"});
    o.console_on_pty = true;
    LiveDoor door(o, Link::kPipes);
    ASSERT_TRUE(door.WaitForConsole(kBannerEnd)) << s.name;
    door.Signal(s.number);
    long ms = door.MillisecondsToExit(2000);
    if (ms < 0) door.Signal(SIGKILL);
    ProcessResult r = door.Finish();

    const std::string& console = Untagged(r.err);
    ASSERT_NE(console.find(kBannerColor), std::string::npos)
        << s.name << ": the console was not taken for a terminal: " << Printable(console);
    EXPECT_GE(ms, 0) << s.name << ": the door still runs 2 s after the signal";
    EXPECT_EQ(r.exit_code, 255) << s.name;
    EXPECT_EQ(r.out, "") << s.name;
    size_t line_at = console.find(s.line);
    EXPECT_NE(line_at, std::string::npos) << s.name << ": " << Printable(console);
    size_t color_back = console.find(kColorBack, console.find(kBannerEnd));
    EXPECT_TRUE(color_back != std::string::npos && color_back < line_at)
        << s.name << ": the colour is not put back before the line: " << Printable(console);
    EXPECT_EQ(Occurrences(console, "^C"), s.number == SIGINT ? 1u : 0u)
        << s.name << ": " << Printable(console);
    if (s.number == SIGINT && line_at != std::string::npos) {
      EXPECT_EQ(console.find("^C"), line_at + std::string("nextlogon: ").size())
          << s.name << ": \"^C\" outside its line: " << Printable(console);
    }
    EXPECT_EQ(board_.Read("USER.LST"), before_) << s.name;
  }
}

}  // namespace
}  // namespace nextlogon::testing
