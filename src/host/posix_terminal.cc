#include "host/posix_terminal.h"

#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <cstring>

namespace nextlogon {
namespace {

// Sets the modes with SIGTTOU held back: a door that has come to be outside
// the foreground since (stopped and continued by hand) puts its modes back
// all the same, instead of being stopped for it.
bool SetModes(const struct termios& modes) {
  sigset_t ttou;
  sigset_t found;
  sigemptyset(&ttou);
  sigaddset(&ttou, SIGTTOU);
  sigprocmask(SIG_BLOCK, &ttou, &found);
  bool set = tcsetattr(STDIN_FILENO, TCSANOW, &modes) == 0;
  sigprocmask(SIG_SETMASK, &found, nullptr);
  return set;
}

}  // namespace

bool PosixTerminal::SetUp(bool all_bytes) {
  struct termios t;
  if (tcgetattr(STDIN_FILENO, &t) != 0) return false;
  if (changed_) return true;  // the modes found are kept already
  // Started in the background ("&" at a shell): the terminal is the
  // foreground's. A terminal that is no controlling one has no foreground
  // to ask about, and is the door's.
  pid_t foreground = tcgetpgrp(STDIN_FILENO);
  if (foreground != -1 && foreground != getpgrp()) return false;
  saved_ = t;
  // One byte at a time, as typed: no kernel echo or editing, Enter as the
  // carriage return the line rules end a line at, 8-bit bytes kept, and
  // Ctrl-S/Ctrl-Q plain bytes, so that a caller cannot stall the door's
  // output. Ctrl-C stays a break; Ctrl-\ and Ctrl-Z do nothing.
  t.c_iflag &= ~static_cast<tcflag_t>(ICRNL | INLCR | IGNCR | IXON | ISTRIP);
  t.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | ECHOE | ECHOK | ECHONL | IEXTEN);
  // The caller receives exactly the door's bytes: its lines already end in
  // CR LF, which the terminal's own processing would make CR CR LF.
  t.c_oflag &= ~static_cast<tcflag_t>(OPOST);
  t.c_cc[VMIN] = 1;
  t.c_cc[VTIME] = 0;
  t.c_cc[VQUIT] = _POSIX_VDISABLE;
  t.c_cc[VSUSP] = _POSIX_VDISABLE;
  // Telnet over the terminal: its IAC DO SGA holds byte 3, which the line
  // discipline would make SIGINT, and the door sees the caller's Ctrl-C
  // itself, in the protocol.
  if (all_bytes) t.c_lflag &= ~static_cast<tcflag_t>(ISIG);
  // TCSANOW: what the caller typed ahead stays to be read.
  if (!SetModes(t)) return false;
  changed_ = true;
  return true;
}

void PosixTerminal::Restore() {
  if (changed_) {
    SetModes(saved_);
    changed_ = false;
  }
}

}  // namespace nextlogon
