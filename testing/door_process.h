// Running the built door as a board does: in a scratch board directory, with
// its standard streams on pipes, files or a pseudo-terminal.
#pragma once

#include <sys/types.h>
#include <termios.h>

#include <cstring>
#include <string>
#include <vector>

#include "testing/board_writer.h"

namespace nextlogon::testing {

// A board in a fresh temporary directory, removed afterwards.
class ScratchBoard {
 public:
  ScratchBoard();
  ~ScratchBoard();
  ScratchBoard(const ScratchBoard&) = delete;
  ScratchBoard& operator=(const ScratchBoard&) = delete;

  const std::string& dir() const { return dir_; }  // ends without "/"
  std::string Path(const std::string& name) const { return dir_ + "/" + name; }
  void Write(const std::string& name, const std::string& bytes) const;
  std::string Read(const std::string& name) const;
  // The start menu stored in USER.LST's first record, as its text.
  std::string StartMenu() const;

  // STATUS.DAT naming this directory, the given callers and menus.
  void WriteBoard(const std::vector<board::UserFields>& users,
                  const std::vector<std::pair<std::string, std::string>>& menus,
                  const std::string& system_name = "THE BOARD",
                  const std::string& sysop_name = "JOE",
                  const std::string& phone_number = "555-1234") const;

 private:
  std::string dir_;
};

struct ProcessResult {
  int exit_code = -1;  // or 128 + signal when killed
  std::string out;
  std::string err;
  long cpu_ms = 0;  // user and system time the door used
};

struct DoorOptions {
  std::vector<std::string> args;
  std::string cwd;
  std::string input;  // sent on standard input, then closed
  std::vector<std::string> env = {"PATH=/usr/bin:/bin", "NEXTLOGON_PAUSE_MS=0"};
  std::string stdout_path;     // standard output to this file instead of a pipe
  std::string stderr_path;     // the console on this file instead of a pipe
  bool stderr_unread = false;  // the console a pipe that nobody reads
  // The console a pipe that is full before the door starts and that its
  // reader, there all along, never reads (a log's reader that hung).
  bool stderr_stalled = false;
  bool close_stderr = false;        // start the door with descriptor 2 closed
  std::vector<std::string> prefix;  // a command that runs the door (setpriv ...)
  bool stall_output = false;        // the caller's side takes no output at all
  // On pipes: the caller's side has closed its reading end before the door
  // starts, so that the door's first write to the caller fails.
  bool output_gone = false;
  bool console_on_pty = false;  // the console a pseudo-terminal, as a sysop's screen
  // The console on the caller's terminal itself (a terminal link).
  bool console_on_callers_terminal = false;
  // On a terminal link: the door in a process group of its own, not the
  // terminal's foreground one, as a shell starts a command with "&".
  bool background = false;
  // On a socket link: the door's end at this descriptor number instead, as
  // a board that names it in the drop file leaves it, with standard input
  // and output on /dev/null.
  int socket_at = -1;
  // On a terminal link: the door a foreground job of a session that the
  // process started leads, as a shell runs a command: a process group of
  // its own, made the terminal's foreground. Unlike a session leader, such
  // a door is stopped by the terminal's suspend character; the leader then
  // tells so on the console, ends the door and exits 128 + the signal.
  bool foreground_job = false;
};

// How the caller is connected, as boards do it.
enum class Link {
  kPipes,
  kTerminal,  // a pseudo-terminal, the door's controlling terminal
  // The same set raw, echo and signals off, as a relay that runs the door
  // on a terminal of its own may leave it: byte 3 is no SIGINT there.
  kRawTerminal,
  kDetachedTerminal,  // a pseudo-terminal that is not the door's controlling terminal
  kSocket,            // one end of a socket pair on standard input and output
  kTcp,               // the accepted end of a TCP connection on 127.0.0.1, likewise
};

// The same modes, field by field: what tcgetattr tells of a terminal.
inline bool SameTerminalModes(const struct termios& a, const struct termios& b) {
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
         a.c_lflag == b.c_lflag && std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0 &&
         cfgetispeed(&a) == cfgetispeed(&b) && cfgetospeed(&a) == cfgetospeed(&b);
}

inline bool OnTerminal(Link link) {
  return link == Link::kTerminal || link == Link::kRawTerminal || link == Link::kDetachedTerminal;
}

// Runs the door to its end.
ProcessResult RunDoorProcess(const DoorOptions& options);

inline constexpr const char kStrace[] = "/usr/bin/strace";
// Why strace cannot run the door under `prefix` here; "" when it can.
std::string WhyStraceCannot(const std::vector<std::string>& prefix);

// Options for a run of the door on `board` for record 0, with `env_extra`
// settings replacing those of the same name.
DoorOptions CallerOptions(const ScratchBoard& board, const std::vector<std::string>& env_extra);

// Waits for process `pid`, a child of this one, to end, at most
// `timeout_ms`, without collecting it: the milliseconds it took, -1 when
// it had not ended by then, or kCannotWait when it cannot be watched
// (errno says why).
inline constexpr long kCannotWait = -2;
long MillisecondsUntilEnded(pid_t pid, int timeout_ms);

// A prefix that runs the door as an ordinary user when the tests run as
// root (to whom every file is writable); empty otherwise.
std::vector<std::string> AsOrdinaryUser();

// A door left running with its standard input and output on pipes (or its
// standard input and output on a pseudo-terminal), for tests that talk to
// it while it waits.
class LiveDoor {
 public:
  LiveDoor(const DoorOptions& options, bool on_terminal)
      : LiveDoor(options, on_terminal ? Link::kTerminal : Link::kPipes) {}
  // A terminal is set as a board sets it (cooked, echo and flow control
  // on; raw for kRawTerminal); with `stall_output` its output is stopped as
  // by Ctrl-S, a pipe is full before the door starts.
  LiveDoor(const DoorOptions& options, Link link);
  ~LiveDoor();

  // Reads standard output until it ends with `text`; false when the door
  // ends or nothing more comes within the test's patience.
  bool WaitFor(const std::string& text);
  bool WaitForConsole(const std::string& text);
  // The terminal's input flags as the door left them (terminal doors only).
  bool TerminalInputFlags(unsigned* flags) const;
  // The terminal's modes as the door found them, and as they are now.
  const struct termios& TerminalModesBefore() const { return modes_before_; }
  bool TerminalModes(struct termios* modes) const;
  // True once the door is blocked in one of these system calls (as the
  // system numbers them; -1 is a door held outside any, as strace holds a
  // call that it fails).
  bool WaitUntilBlockedIn(const std::vector<long>& syscalls);
  // From now on the caller's side takes no output: a pipe is filled to the
  // brim through a writer of the test's own (what fills it never shows in
  // out()), a terminal's output is stopped as by Ctrl-S.
  void StallOutput();
  // True once the door has read all that was sent to it (pipes only).
  bool WaitUntilInputTaken();
  // The door's own peak resident set so far (VmHWM) in KiB, -1 once it
  // has ended. Not the rusage of the process the test forked: that keeps
  // the forking test binary's own high-water mark across the exec.
  long PeakResidentKb();
  // Waits for the door to end, at most `timeout_ms`; the milliseconds it
  // took, or -1. Finish() then collects it.
  long MillisecondsToExit(int timeout_ms);
  // The same for several doors at once, each timed from the call: the
  // milliseconds each took to end, -1 for one still running at the end.
  static std::vector<long> MillisecondsToEachExit(const std::vector<LiveDoor*>& doors,
                                                  int timeout_ms);
  // The caller's side goes away: a terminal's controlling side is closed,
  // a socket is closed with the door's output unread (a reset).
  void HangUp();
  void Send(const std::string& bytes);
  void CloseInput();
  // True when the door is a foreground job as `foreground_job` makes it:
  // not its session's leader, in a process group apart from the leader's,
  // and that group the terminal's foreground. `why` tells what is not.
  bool IsAForegroundJob(std::string* why);
  // To the door itself, also when a prefix (strace) runs it as its child.
  void Signal(int signal_number);
  // Takes in what the door has written by now, without waiting for more.
  void Collect();
  // Waits for the end, collecting what is still written.
  ProcessResult Finish();
  const std::string& out() const { return out_; }

 private:
  bool ReadSome(int timeout_ms);
  pid_t DoorPid();
  bool terminal() const { return OnTerminal(link_); }
  pid_t pid_ = -1;       // the process started: the door, or the prefix that runs it
  pid_t door_pid_ = -1;  // the door's own, once known
  int in_fd_ = -1;
  int out_fd_ = -1;
  int err_fd_ = -1;
  int stalled_err_fd_ = -1;  // a console's reader that never reads
  Link link_ = Link::kPipes;
  int master_ = -1;  // a terminal's controlling side, kept until the end
  int slave_ = -1;   // the door's side, held until the door has it open
  struct termios modes_before_ {};
  size_t filler_left_ = 0;  // bytes that StallOutput put in the pipe, not read yet
  std::string out_;
  std::string err_;
};

}  // namespace nextlogon::testing
