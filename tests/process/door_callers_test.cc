// Callers on real connections, as boards connect them: a pseudo-terminal in
// the usual cooked modes, pipes, a socket pair. The door edits the reply on
// a terminal, takes a hang-up as a hang-up, times an idle caller out, and
// ends promptly on a signal whatever it is doing.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/syscall.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <iostream>

#include "testing/console_lines.h"
#include "testing/door_process.h"
#include "testing/example_screen.h"
#include "testing/printable.h"
#include "testing/process_board.h"

namespace nextlogon::testing {
namespace {

const std::string kPrompt = "Enter Selection (1 to 2), John Smith : ";
// Bytes that a literal cannot hold before a digit, or at all.
const std::string kDel = "\x7f";
const std::string kCtrlS = "\x13";
const std::string kCtrlBackslash = "\x1c";
const std::string kNul(1, '\0');
constexpr long kPromptExitMs = 100;  // a signal or a hang-up ends the run within this

class Callers : public OneCallerBoard {
 protected:
  void ExpectModesRestored(const LiveDoor& door, const std::string& where) const {
    struct termios after;
    ASSERT_TRUE(door.TerminalModes(&after)) << where;
    EXPECT_TRUE(SameTerminalModes(after, door.TerminalModesBefore()))
        << where << ": terminal left changed";
  }
};

TEST_F(Callers, OnATerminalTheDoorEditsTheReplyAndEchoesItOnce) {
  const struct Case {
    const char* name;
    std::string typed;
    std::string echo;  // what the caller sees after the first prompt
  } cases[] = {
      {"Ctrl-H erases", "5\b2\r", "5\b \b2\r"},
      {"DEL erases", "5" + kDel + "2\r", "5\b \b2\r"},
      {"erasing nothing shows nothing", "\b" + kDel + "2\r", "2\r"},
      {"control bytes are dropped, Ctrl-S among them", "\x01" + kCtrlS + "2\x1b\x11\r", "2\r"},
      // With no Ctrl-Q after it: flow control off, it stops no output.
      {"Ctrl-S alone before the reply", kCtrlS + "2\r", "2\r"},
      {"Ctrl-S alone before the Enter", "2" + kCtrlS + "\r", "2\r"},
      // Signals off: the quit key is a byte, not SIGQUIT.
      {"Ctrl-\\ before the reply", kCtrlBackslash + "2\r", "2\r"},
      {"8-bit bytes are taken", "\xe9" + kDel + "2\r", "\xe9\b \b2\r"},
      {"CR NUL after a rejected reply", "x\r" + kNul + "2\r" + kNul, "x\r" + kPrompt + " \b2\r"},
      {"CR LF after a rejected reply", "12\r\n2\r\n", "12\r" + kPrompt + "  \b\b2\r"},
      // The prompt ends at column 39 of 80: a longer reply would wrap onto a
      // row the repeated prompt could not clean.
      {"a reply is cut where the row ends, on the screen too", std::string(300, '7') + "\r2\r",
       std::string(40, '7') + "\r" + kPrompt + std::string(40, ' ') + std::string(40, '\b') +
           "2\r"},
  };
  for (const Case& c : cases) {
    board_.Write("USER.LST", before_);
    LiveDoor door(Options(), Link::kTerminal);
    ASSERT_TRUE(door.WaitFor(kPrompt)) << c.name << ": " << Printable(door.out());
    door.Send(c.typed);
    long ms = door.MillisecondsToExit(10000);
    ProcessResult r = door.Finish();
    EXPECT_EQ(r.exit_code, 0) << c.name << ": " << Untagged(r.err);
    // Exactly the door's bytes: the terminal adds no CR of its own.
    EXPECT_EQ(Printable(r.out),
              Printable(ExamplePlainScreen() + c.echo + ExamplePlainConfirmation()))
        << c.name;
    EXPECT_EQ(board_.StartMenu(), "FILES") << c.name;
    EXPECT_GE(ms, 0) << c.name << ": the door did not end";
    ExpectModesRestored(door, c.name);
  }
}

// A relay that runs the door on a terminal and passes the caller's TCP
// bytes through leaves telnet to the door, which then needs every byte as
// it came: the client's ordinary IAC DO SGA holds byte 3, which a cooked
// terminal makes SIGINT, and only the telnet layer may edit and echo, on a
// raw terminal too.
TEST_F(Callers, TelnetOnATerminalTakesEveryByteAsItCame) {
  const std::string offer = "\xff\xfb\x01\xff\xfb\x03";  // IAC WILL ECHO, IAC WILL SGA
  const std::string refused = "\xff\xfe\x1f";            // IAC DONT NAWS
  const std::string enter(1, '\r');
  for (Link link : {Link::kTerminal, Link::kRawTerminal}) {
    const char* where = link == Link::kTerminal ? "cooked terminal" : "raw terminal";
    board_.Write("USER.LST", before_);
    LiveDoor door(Options({"NEXTLOGON_TELNET=1"}), link);
    ASSERT_TRUE(door.WaitFor(kPrompt)) << where << ": " << Printable(door.out());
    // The client's answers, and an offer of its own that the door refuses:
    // once the refusal is back, the door has taken byte 3 in.
    door.Send("\xff\xfd\x01\xff\xfd\x03\xff\xfb\x1f");  // DO ECHO, DO SGA, WILL NAWS
    EXPECT_TRUE(door.WaitFor(kPrompt + refused)) << where << ": " << Printable(door.out());
    door.Send("2" + enter + kNul);
    long ms = door.MillisecondsToExit(10000);
    ProcessResult r = door.Finish();
    EXPECT_EQ(r.exit_code, 0) << where << ": " << Untagged(r.err);
    EXPECT_GE(ms, 0) << where << ": the door did not end";
    // One echo of each key, a lone CR sent as CR NUL.
    EXPECT_EQ(Printable(r.out), Printable(offer + ExamplePlainScreen() + refused + "2" + enter +
                                          kNul + ExamplePlainConfirmation()))
        << where;
    EXPECT_EQ(board_.StartMenu(), "FILES") << where;
    ExpectModesRestored(door, where);
  }
}

TEST_F(Callers, TypeAheadDuringTheBannerIsKeptAsTyped) {
  LiveDoor door(Options({"NEXTLOGON_PAUSE_MS=300"}), Link::kTerminal);
  // The door takes the terminal before the banner: from then on Enter
  // arrives as the carriage return it is.
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  struct termios now;
  bool set_up = false;
  while (!set_up && std::chrono::steady_clock::now() < deadline) {
    set_up = door.TerminalModes(&now) && (now.c_lflag & ICANON) == 0;
  }
  ASSERT_TRUE(set_up);
  door.Send("2\r");
  // Nothing of the screen yet, after the reply went: it was typed during
  // the banner, not after it.
  door.Collect();
  ASSERT_EQ(Printable(door.out()), "") << "the banner's pause was over before the reply was typed";
  ProcessResult r = door.Finish();
  EXPECT_EQ(r.exit_code, 0) << Untagged(r.err);
  EXPECT_NE(Untagged(r.err).find("starts at."), std::string::npos) << "the banner was not shown";
  EXPECT_EQ(Printable(r.out), Printable(ExamplePlainScreen() + "2\r" + ExamplePlainConfirmation()));
  EXPECT_EQ(board_.StartMenu(), "FILES");
  ExpectModesRestored(door, "type-ahead");
}

// A console on the caller's own terminal (a sysop trying the door at a
// shell, a board that does not redirect standard error) still starts each
// of its lines at the left, although the terminal's output processing is
// off for the caller's sake; the caller's own bytes stay as they are.
TEST_F(Callers, AConsoleOnTheCallersTerminalKeepsItsLinesWhole) {
  const struct Case {
    const char* name;
    std::string record;
    int exit_code;
    std::string console;  // a console line the caller's screen shows
  } cases[] = {
      {"a run that stores the choice", "0", 0, "that the next logon starts at.\r\n"},
      {"a run that fails, with a console line of its own", "5", 100,
       "nextlogon: cannot read record 5 of "},
  };
  for (const Case& c : cases) {
    DoorOptions o = Options();
    o.args = {c.record};
    o.console_on_callers_terminal = true;
    LiveDoor door(o, Link::kTerminal);
    if (c.exit_code == 0) {
      ASSERT_TRUE(door.WaitFor(kPrompt)) << c.name << ": " << Printable(door.out());
      door.Send("9\r2\r");
    }
    ProcessResult r = door.Finish();
    EXPECT_EQ(r.exit_code, c.exit_code) << c.name << ": " << Printable(r.out);
    EXPECT_NE(r.out.find(c.console), std::string::npos) << c.name << ": " << Printable(r.out);
    if (c.exit_code == 0) {
      EXPECT_NE(r.out.find(ExamplePlainScreen()), std::string::npos) << Printable(r.out);
      EXPECT_NE(r.out.find(ExamplePlainConfirmation()), std::string::npos) << Printable(r.out);
      EXPECT_EQ(board_.StartMenu(), "FILES") << c.name;
    }
    for (size_t at = r.out.find('\n'); at != std::string::npos; at = r.out.find('\n', at + 1)) {
      ASSERT_TRUE(at > 0 && r.out[at - 1] == '\r')
          << c.name << ": a bare LF at " << at << ": " << Printable(r.out);
    }
    ExpectModesRestored(door, c.name);
  }
}

TEST_F(Callers, CrNulAfterARejectedReplyOnPipesAndSockets) {
  for (Link link : {Link::kPipes, Link::kSocket}) {
    const char* where = link == Link::kPipes ? "pipes" : "socket pair";
    board_.Write("USER.LST", before_);
    LiveDoor door(Options(), link);
    ASSERT_TRUE(door.WaitFor(kPrompt)) << where;
    door.Send("x\r" + kNul + "2\r" + kNul);
    ProcessResult r = door.Finish();
    EXPECT_EQ(r.exit_code, 0) << where << ": " << Untagged(r.err);
    // Nothing is echoed: the board's relay or the caller's client does that.
    EXPECT_EQ(Printable(r.out),
              Printable(ExamplePlainScreen() + kPrompt + ExamplePlainConfirmation()))
        << where;
    EXPECT_EQ(board_.StartMenu(), "FILES") << where;
  }
}

// Only a run sets the caller's terminal, and only from the terminal's
// foreground: a check or a question started at a shell, or any of them
// started with "&", must neither change the terminal nor be stopped by the
// system for trying (SIGTTOU). strace, where it can run the door, shows that
// no mode was set at all, not merely put back.
TEST_F(Callers, OnlyARunInTheForegroundSetsTheTerminal) {
  ScratchBoard no_board;  // no STATUS.DAT anywhere: a run fails before the prompt
  const struct Case {
    const char* name;
    std::vector<std::string> args;
    bool background;
    bool board;  // run in the board's directory, not in one without its files
    int exit_code;
  } cases[] = {
      {"--check in the foreground", {"--check", "0"}, false, true, 0},
      {"--help in the foreground", {"--help"}, false, true, 0},
      {"--version in the foreground", {"--version"}, false, true, 0},
      {"--check in the background", {"--check", "0"}, true, true, 0},
      {"--help in the background", {"--help"}, true, true, 0},
      {"a run in the background that fails before the prompt", {"0"}, true, false, 2},
  };
  const std::string trace = board_.Path("ioctl.trace");
  const std::vector<std::string> strace = {kStrace, "-e", "trace=ioctl", "-o", trace};
  const std::string why_not = WhyStraceCannot(strace);
  for (const Case& c : cases) {
    DoorOptions o = Options();
    o.args = c.args;
    o.background = c.background;
    if (!c.board) o.cwd = no_board.dir();
    if (why_not.empty()) o.prefix = strace;
    unlink(trace.c_str());
    LiveDoor door(o, Link::kTerminal);
    // A door stopped by the system never ends: Finish gives up on it.
    ProcessResult r = door.Finish();
    EXPECT_EQ(r.exit_code, c.exit_code) << c.name << ": " << r.err << Printable(r.out);
    ExpectModesRestored(door, c.name);
    if (why_not.empty()) {
      std::string calls = board_.Read("ioctl.trace");
      EXPECT_NE(calls.find("+++ exited with"), std::string::npos) << c.name << ": " << calls;
      EXPECT_EQ(calls.find("TCSETS"), std::string::npos) << c.name << ": " << calls;
    }
  }
  if (!why_not.empty()) GTEST_SKIP() << "not shown that no mode was set: " << why_not;
}

// Started at a shell, or by a board through one, the door is a foreground
// job: its process group is not orphaned, so the terminal's suspend
// character would stop it, and a stopped door takes no reply and never
// reaches its idle limit. A door that leads its own session, as the other
// tests start it, is never stopped so and could not show it.
TEST_F(Callers, CtrlZDoesNotStopADoorThatIsAShellsForegroundJob) {
  const std::string kCtrlZ = "\x1a";
  const struct Case {
    const char* name;
    std::string typed;
    std::string echo;  // what the caller sees after the prompt
  } cases[] = {
      {"Ctrl-Z at the prompt, then the reply", kCtrlZ + "2\r", "2\r"},
      {"Ctrl-Z between the reply and Enter", "2" + kCtrlZ + "\r", "2\r"},
  };
  for (const Case& c : cases) {
    board_.Write("USER.LST", before_);
    DoorOptions o = Options();
    o.foreground_job = true;
    LiveDoor door(o, Link::kTerminal);
    ASSERT_TRUE(door.WaitFor(kPrompt)) << c.name << ": " << Printable(door.out());
    std::string why;
    ASSERT_TRUE(door.IsAForegroundJob(&why)) << c.name << ": " << why;
    door.Send(c.typed);
    long ms = door.MillisecondsToExit(10000);
    ProcessResult r = door.Finish();
    EXPECT_EQ(r.exit_code, 0) << c.name << ": " << Untagged(r.err);
    EXPECT_GE(ms, 0) << c.name << ": the door did not end";
    EXPECT_EQ(Printable(r.out),
              Printable(ExamplePlainScreen() + c.echo + ExamplePlainConfirmation()))
        << c.name;
    EXPECT_EQ(board_.StartMenu(), "FILES") << c.name;
    ExpectModesRestored(door, c.name);
  }
}

// Every way a call can end before the choice is made: exit code 255, no
// report, USER.LST as it was, the terminal as it was, and no waiting. A
// signal or a break at the prompt is in the endings' own table
// (door_endings_test.cc), input that ends before an Enter in the
// integrity tests' (door_integrity_test.cc).
TEST_F(Callers, ACallThatEndsEarlyEndsAtOnceWith255) {
  const long kWrite = SYS_write;
  const std::vector<long> kWaitingForInput = {SYS_read, SYS_poll, SYS_ppoll, SYS_pselect6};
  struct Case {
    const char* name;
    Link link;
    bool stall_output;
    std::vector<std::string> env;
    std::function<void(LiveDoor&)> end;  // what the caller's side does
    std::string console;                 // what the sysop's line holds
    long at_least_ms = 0;                // the run must not end sooner than this
    long at_most_ms = kPromptExitMs;
    bool output_gone = false;  // the caller's reading side closed before the door starts
  };
  auto signal_while_stalled = [kWrite](int number) {
    return [number, kWrite](LiveDoor& d) {
      // Blocked delivering the screen: in the one wait, or in a write.
      ASSERT_TRUE(d.WaitUntilBlockedIn({kWrite, SYS_ppoll, SYS_poll}));
      d.Signal(number);
    };
  };
  const Case cases[] = {
      {"SIGHUP with the terminal's output stopped (Ctrl-S)",
       Link::kTerminal,
       true,
       {},
       signal_while_stalled(SIGHUP),
       "nextlogon: SIGHUP: the line or the board hung up; nothing written\n"},
      {"SIGTERM with the terminal's output stopped",
       Link::kTerminal,
       true,
       {},
       signal_while_stalled(SIGTERM),
       "nextlogon: SIGTERM: the board ended the call; nothing written\n"},
      {"SIGTERM with a full pipe",
       Link::kPipes,
       true,
       {},
       signal_while_stalled(SIGTERM),
       "nextlogon: SIGTERM: the board ended the call; nothing written\n"},
      {"SIGINT with a full pipe",
       Link::kPipes,
       true,
       {},
       signal_while_stalled(SIGINT),
       "nextlogon: ^C: a keyboard break ended the call; nothing written\n"},
      {"SIGHUP with a full pipe",
       Link::kPipes,
       true,
       {},
       signal_while_stalled(SIGHUP),
       "nextlogon: SIGHUP: the line or the board hung up; nothing written\n"},
      {"SIGQUIT with the terminal's output stopped",
       Link::kTerminal,
       true,
       {},
       signal_while_stalled(SIGQUIT),
       "nextlogon: SIGQUIT: the board asked the door to quit; nothing written\n"},
      {"idle for a second on a terminal",
       Link::kTerminal,
       false,
       {"NEXTLOGON_IDLE=1"},
       [](LiveDoor& d) { ASSERT_TRUE(d.WaitFor(kPrompt)); },
       "nextlogon: no reply from the caller in 1 s; nothing written\n",
       900,
       1900},
      {"idle for a second on a pipe, after a rejected reply",
       Link::kPipes,
       false,
       {"NEXTLOGON_IDLE=1"},
       [](LiveDoor& d) {
         ASSERT_TRUE(d.WaitFor(kPrompt));
         d.Send("9\r");
         ASSERT_TRUE(d.WaitFor(kPrompt + kPrompt));
       },
       "nextlogon: no reply from the caller in 1 s; nothing written\n",
       900,
       1900},
      {"hang-up of a terminal that is not the controlling one, waiting in a read",
       Link::kDetachedTerminal,
       false,
       {"NEXTLOGON_IDLE=0"},
       [kWaitingForInput](LiveDoor& d) {
         ASSERT_TRUE(d.WaitFor(kPrompt));
         // Blocked in the one wait, it sees the other side close: the read
         // that follows meets the end of the data (or EIO, as the kernel has it).
         ASSERT_TRUE(d.WaitUntilBlockedIn(kWaitingForInput));
         d.HangUp();
       },
       "nextlogon: the caller hung up (standard input: "},
      {"hang-up of a terminal that is not the controlling one, under the idle limit",
       Link::kDetachedTerminal,
       false,
       {},
       [](LiveDoor& d) {
         ASSERT_TRUE(d.WaitFor(kPrompt));
         d.HangUp();
       },
       // EIO or the end of the data, as the hang-up meets the wait or the read.
       "nextlogon: the caller hung up (standard input: "},
      {"hang-up of the controlling terminal",
       Link::kTerminal,
       false,
       {},
       [](LiveDoor& d) {
         ASSERT_TRUE(d.WaitFor(kPrompt));
         d.HangUp();
       },
       // SIGHUP from the kernel, or the hang-up the read meets first.
       "; nothing written\n"},
      {"a reset connection",
       Link::kSocket,
       false,
       {},
       [kWaitingForInput](LiveDoor& d) {
         // The screen stays unread on the caller's side: closing it resets.
         ASSERT_TRUE(d.WaitUntilBlockedIn(kWaitingForInput));
         d.HangUp();
       },
       "nextlogon: the caller hung up (standard input: Connection reset by peer); nothing "
       "written\n"},
      {"the caller's side gone before the door writes (EPIPE)",
       Link::kPipes,
       false,
       {},
       [](LiveDoor&) {},
       "nextlogon: the caller hung up (standard output: Broken pipe); nothing written\n",
       0,
       2000,
       true},
  };
  for (const Case& c : cases) {
    DoorOptions o = Options(c.env);
    o.stall_output = c.stall_output;
    o.output_gone = c.output_gone;
    LiveDoor door(o, c.link);
    auto start = std::chrono::steady_clock::now();
    c.end(door);
    if (HasFatalFailure()) return;
    long ms = door.MillisecondsToExit(10000);
    long since_start = static_cast<long>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                             std::chrono::steady_clock::now() - start)
                                             .count());
    ProcessResult r = door.Finish();
    EXPECT_EQ(r.exit_code, 255) << c.name << ": " << Untagged(r.err);
    EXPECT_GE(ms, 0) << c.name << ": the door did not end";
    EXPECT_LE(ms, c.at_most_ms) << c.name;
    EXPECT_GE(since_start, c.at_least_ms) << c.name;
    EXPECT_EQ(r.out.find("Runtime error"), std::string::npos) << c.name;
    EXPECT_EQ(Untagged(r.err).find("Runtime error"), std::string::npos) << c.name;
    if (!c.console.empty()) {
      EXPECT_NE(Untagged(r.err).find(c.console), std::string::npos)
          << c.name << ": " << Untagged(r.err);
    }
    EXPECT_EQ(board_.Read("USER.LST"), before_) << c.name;
    if (c.at_least_ms > 0) {
      // The caller is told why, on a line of its own.
      EXPECT_NE(r.out.find("No reply in time: back to the board."), std::string::npos)
          << c.name << ": " << Printable(r.out);
    }
    // A terminal whose controlling side has gone has no modes left to see.
    if (OnTerminal(c.link) && std::string(c.name).find("hang-up") == std::string::npos) {
      ExpectModesRestored(door, c.name);
    }
  }
}

}  // namespace
}  // namespace nextlogon::testing
