#include "host/posix_end_of_run.h"

#include <errno.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>

#include "host/posix_calls.h"

namespace nextlogon {
namespace {

// How long the end of a run waits for what the door wrote to reach the
// caller, and how often it asks.
constexpr int64_t kSendingAtTheEndMs = 3000;
constexpr int64_t kSendingAskedEveryMs = 20;

// When the wait at the end of a run gives up: never past the idle limit,
// nor past the call's deadline.
int64_t EndOfSending(const PosixSignals& signals, const IdleClock& idle) {
  int64_t end = NowMs() + kSendingAtTheEndMs;
  if (idle.limit_ms > 0) {
    int64_t idle_end = (idle.since >= 0 ? idle.since : NowMs()) + idle.limit_ms;
    if (idle_end < end) end = idle_end;
  }
  if (signals.deadline() != kForEver && signals.deadline() < end) end = signals.deadline();
  return end;
}

// Whether standard output still holds bytes the caller does not have and
// `end` has not come; `next`: when to ask again. An output queue the
// system cannot tell is no reason to wait.
bool StillSending(int64_t end, int64_t* next) {
  int queued = 0;
  if (g_posix_calls.output_queue(STDOUT_FILENO, &queued) != 0 || queued <= 0) return false;
  int64_t now = NowMs();
  if (now >= end) return false;
  *next = now + kSendingAskedEveryMs < end ? now + kSendingAskedEveryMs : end;
  return true;
}

// Bytes in a terminal's output queue are not the caller's yet: a board (or
// a daemon) that hangs up the line as soon as the door has gone would cut
// them off. A break cuts the wait short.
void WaitUntilTerminalSent(PosixSignals& signals, int64_t end) {
  int64_t next = 0;
  while (StillSending(end, &next)) {
    HostResult ended;
    if (signals.WaitFor(-1, 0, next, true, &ended) == Waited::kEnded) return;
  }
}

bool IsSocket(int fd) {
  struct stat st;
  return fstat(fd, &st) == 0 && S_ISSOCK(st.st_mode);
}

// What one drop of the caller's input takes at most, so that a caller who
// never stops sending cannot hold the end of the run past its clock.
constexpr size_t kDroppedAtOnce = 64 * 1024;

enum class Input : uint8_t {
  kOpen,   // nothing more to read at once, or the drop's share taken
  kEnded,  // the caller has sent all it will
  kGone,   // the connection has failed: nothing more reaches the caller
};

// Reads and drops what the caller has sent, without waiting.
Input DropCallersInput() {
  char dropped[4096];
  for (size_t taken = 0; taken < kDroppedAtOnce;) {
    ssize_t n = g_posix_calls.recv(STDIN_FILENO, dropped, sizeof dropped, MSG_DONTWAIT);
    if (n > 0) {
      taken += static_cast<size_t>(n);
      continue;
    }
    if (n == 0) return Input::kEnded;
    if (errno == EINTR) continue;
    return errno == EAGAIN || errno == EWOULDBLOCK ? Input::kOpen : Input::kGone;
  }
  return Input::kOpen;
}

// A socket closed with input unread is reset, not ended, and a TCP reset
// throws away what the door wrote that the caller's side has not
// acknowledged yet: the caller who typed on after the Enter (a second
// Enter, the LF of a CR LF, a client's late answers to the telnet offers)
// would lose the end of the screen and see "connection reset". So the end
// of a run waits until the socket's output queue is empty (for TCP what
// the peer has not acknowledged, for a socket pair what it has not read),
// dropping what the caller sends meanwhile, and drops what is left last:
// what the caller sent before the door's last byte reached it has then
// arrived. The socket is the board's and stays open: the door only reads
// it. A break cuts the wait short.
void WaitUntilSocketTaken(PosixSignals& signals, int64_t end) {
  Input input = IsSocket(STDIN_FILENO) ? Input::kOpen : Input::kEnded;
  int64_t next = 0;
  while (StillSending(end, &next)) {
    HostResult ended;
    // Once the caller has sent all it will, only the connection's end is
    // waited for beside the clock: a caller who closed it whole resets what
    // the door still sent, and its bytes will never be acknowledged.
    const bool reading = input == Input::kOpen;
    int fd = reading ? STDIN_FILENO : STDOUT_FILENO;
    Waited waited = signals.WaitFor(fd, reading ? POLLIN : 0, next, true, &ended);
    if (waited == Waited::kEnded) break;
    if (waited == Waited::kReady && !reading) return;
    if (waited == Waited::kReady) {
      input = DropCallersInput();
      if (input == Input::kGone) return;
    }
  }
  if (input == Input::kOpen) DropCallersInput();
}

}  // namespace

void WaitUntilOutputSent(PosixSignals& signals, const IdleClock& idle) {
  if (signals.leaving() || signals.BreakPending()) return;
  struct termios t;
  if (tcgetattr(STDOUT_FILENO, &t) == 0) {
    WaitUntilTerminalSent(signals, EndOfSending(signals, idle));
  } else if (IsSocket(STDOUT_FILENO)) {
    WaitUntilSocketTaken(signals, EndOfSending(signals, idle));
  }
}

}  // namespace nextlogon
