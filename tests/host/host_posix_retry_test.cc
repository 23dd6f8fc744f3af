// The POSIX platform's loops and its one wait. The system's answers are
// scripted through the platform's table of calls: a call cut short, a
// descriptor not ready yet, a write that takes part of its bytes, a failure
// that stays, a wait that runs out, a signal that the wait lets in (raised
// for real and let in by a real ppoll with the mask the platform gave). The
// clock is the script's: a wait that runs out moves it by its timeout. Each
// case states the calls made, in order, and what the platform reports.
#include <errno.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <limits.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <string.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <ostream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "host/errors.h"
#include "host/host.h"
#include "host/posix_calls.h"
#include "testing/fresh_platform.h"

namespace nextlogon::testing {
namespace {

constexpr int kBreakSignals[] = {SIGINT, SIGHUP, SIGTERM, SIGQUIT};

// One answer of the scripted system: the call it answers and what that
// returns, a count or -1 with `error`, or a signal that comes during a
// wait; `elapsed_ms` is how long the call took. An answer that stays
// answers every later call too.
struct Answer {
  std::string call;
  long result = 0;
  int error = 0;
  int signal_number = 0;
  long elapsed_ms = 0;
  bool stays = false;
};

int ErrnoNamed(const std::string& name) {
  for (int e = 1; e < 200; ++e) {
    const char* known = strerrorname_np(e);
    if (known != nullptr && name == known) return e;
  }
  ADD_FAILURE() << "no errno is called " << name;
  return 0;
}

std::string SignalName(int number) { return std::string("SIG") + sigabbrev_np(number); }

int SignalNamed(const std::string& name) {
  for (int s : kBreakSignals) {
    if (name == SignalName(s)) return s;
  }
  ADD_FAILURE() << "no break signal is called " << name;
  return 0;
}

// "write=4", "write=-EAGAIN", "read=-EIO*" (stays), "ppoll=1+20000" (ready
// after 20 s), "ppoll=SIGTERM" (the signal comes).
std::vector<Answer> ParseAnswers(const char* text) {
  std::vector<Answer> answers;
  std::istringstream words(text);
  std::string word;
  while (words >> word) {
    Answer a;
    a.call = word.substr(0, word.find('='));
    std::string result = word.substr(word.find('=') + 1);
    a.stays = result.ends_with('*');
    if (a.stays) result.pop_back();
    size_t plus = result.find('+');
    if (plus != std::string::npos) {
      a.elapsed_ms = std::stol(result.substr(plus + 1));
      result.resize(plus);
    }
    if (result[0] == '-') {
      a.result = -1;
      a.error = ErrnoNamed(result.substr(1));
    } else if (result.starts_with("SIG")) {
      a.result = -1;
      a.error = EINTR;
      a.signal_number = SignalNamed(result);
    } else {
      a.result = std::stol(result);
    }
    answers.push_back(a);
  }
  return answers;
}

struct Script {
  std::vector<Answer> answers;
  size_t next = 0;
  std::string trace;  // each call made, with what it was given and answered
  std::string taken;  // the bytes the writes took
  size_t given = 0;   // the bytes the reads gave
  long now_ms = 1000000;
};

Script* g_script = nullptr;
// Where a case run in a process of its own sends its trace as it goes, or -1.
int g_trace_fd = -1;

// What the reads give, in order, over and over for a long read.
const char kSource[] = "abcdefghijklmnopqrstuvwxyz";

std::string Answered(const Answer& a) {
  if (a.signal_number != 0) return SignalName(a.signal_number);
  return a.result < 0 ? std::string("-") + strerrorname_np(a.error) : std::to_string(a.result);
}

// The next answer, when it is one for `call`; a call the script does not
// expect fails with ENOSYS, so that no loop runs on and the trace shows it.
Answer Take(const char* call, const std::string& given) {
  Script& s = *g_script;
  bool scripted = s.next < s.answers.size() && s.answers[s.next].call == call;
  Answer a{call, -1, ENOSYS};
  if (scripted) {
    a = s.answers[s.next];
    if (!a.stays) ++s.next;
  }
  std::string made = std::string(s.trace.empty() ? "" : " ") + call + "(" + given +
                     ")=" + (scripted ? Answered(a) : "unscripted");
  s.trace += made;
  if (g_trace_fd >= 0 && write(g_trace_fd, made.data(), made.size()) < 0) _exit(110);
  s.now_ms += a.elapsed_ms;
  return a;
}

ssize_t Finish(const Answer& a) {
  if (a.result < 0) errno = a.error;
  return static_cast<ssize_t>(a.result);
}

ssize_t Give(const Answer& a, void* buffer) {
  char* bytes = static_cast<char*>(buffer);
  for (long i = 0; i < a.result; ++i) {
    bytes[i] = kSource[g_script->given++ % (sizeof kSource - 1)];
  }
  return Finish(a);
}

ssize_t Took(const Answer& a, const void* buffer) {
  if (a.result > 0) {
    g_script->taken.append(static_cast<const char*>(buffer), static_cast<size_t>(a.result));
  }
  return Finish(a);
}

ssize_t ScriptedRead(int, void* buffer, size_t size) {
  return Give(Take("read", std::to_string(size)), buffer);
}

ssize_t ScriptedWrite(int, const void* buffer, size_t size) {
  return Took(Take("write", std::to_string(size)), buffer);
}

// A socket's calls must never wait, nor raise SIGPIPE.
ssize_t ScriptedRecv(int, void* buffer, size_t size, int flags) {
  std::string given = std::to_string(size) + ((flags & MSG_DONTWAIT) ? "" : ",waiting");
  return Give(Take("recv", given), buffer);
}

ssize_t ScriptedSend(int, const void* buffer, size_t size, int flags) {
  std::string given = std::to_string(size) + ((flags & MSG_DONTWAIT) ? "" : ",waiting") +
                      ((flags & MSG_NOSIGNAL) ? "" : ",raising");
  return Took(Take("send", given), buffer);
}

ssize_t ScriptedPread(int, void* buffer, size_t size, off_t offset) {
  return Give(Take("pread", std::to_string(size) + "@" + std::to_string(offset)), buffer);
}

ssize_t ScriptedPwrite(int, const void* buffer, size_t size, off_t offset) {
  return Took(Take("pwrite", std::to_string(size) + "@" + std::to_string(offset)), buffer);
}

long Ms(const struct timespec& t) { return t.tv_sec * 1000 + t.tv_nsec / 1000000; }

// "out,60000ms": what is waited for and for how long; "breaks kept out"
// when the mask does not let the break signals in.
int ScriptedPpoll(struct pollfd* fds, nfds_t count, const struct timespec* timeout,
                  const sigset_t* mask) {
  std::vector<std::string> parts;
  // "end": nothing asked for, only the descriptor's hang-up or error.
  if (count > 0) {
    parts.push_back(fds[0].events == POLLOUT ? "out" : fds[0].events == POLLIN ? "in" : "end");
  }
  if (timeout != nullptr) parts.push_back(std::to_string(Ms(*timeout)) + "ms");
  for (int s : kBreakSignals) {
    if (mask == nullptr || sigismember(mask, s) == 1) {
      parts.push_back("breaks kept out");
      break;
    }
  }
  std::string given;
  for (const std::string& part : parts) given += (given.empty() ? "" : ",") + part;
  Answer a = Take("ppoll", given);
  if (a.signal_number != 0) {
    // Raised for real, blocked as the platform blocks it, and let in by
    // the mask it gave: its handler runs as it would.
    raise(a.signal_number);
    struct timespec now = {};
    if (ppoll(nullptr, 0, &now, mask) != -1 || errno != EINTR) {
      g_script->trace += "(kept out)";
      sigset_t one;
      sigemptyset(&one);
      sigaddset(&one, a.signal_number);
      sigtimedwait(&one, nullptr, &now);
      return 0;
    }
  } else if (a.result == 0 && timeout != nullptr) {
    g_script->now_ms += Ms(*timeout);  // the wait ran out
  }
  if (a.result > 0) {
    for (nfds_t i = 0; i < count; ++i) fds[i].revents = fds[i].events;
  }
  return static_cast<int>(Finish(a));
}

int ScriptedFdatasync(int) { return static_cast<int>(Finish(Take("fdatasync", ""))); }

// A scripted success opens the file for real: the platform examines it.
int ScriptedOpen(const char* path, int flags) {
  Answer a = Take("open", "");
  return a.result < 0 ? static_cast<int>(Finish(a)) : kSystemCalls.open(path, flags);
}

int ScriptedClock(clockid_t, struct timespec* now) {
  now->tv_sec = g_script->now_ms / 1000;
  now->tv_nsec = (g_script->now_ms % 1000) * 1000000;
  return 0;
}

int ScriptedOutputQueue(int, int* bytes) {
  Answer a = Take("outq", "");
  if (a.result >= 0) *bytes = static_cast<int>(a.result);
  return a.result < 0 ? static_cast<int>(Finish(a)) : 0;
}

constexpr PosixCalls kScripted = {ScriptedRead,  ScriptedWrite,      ScriptedRecv,
                                  ScriptedSend,  ScriptedPread,      ScriptedPwrite,
                                  ScriptedPpoll, ScriptedFdatasync,  ScriptedOpen,
                                  ScriptedClock, ScriptedOutputQueue};

// The system as it is, but no description of a standard stream of the
// door's own can be had.
int NoSuchName(const char*, int) {
  errno = ENOENT;
  return -1;
}

int RealOutputQueue(int fd, int* bytes) { return ioctl(fd, TIOCOUTQ, bytes); }

constexpr PosixCalls kNoOwnDescription = {read,       write,         recv,           send,
                                          pread,      pwrite,        ppoll,          fdatasync,
                                          NoSuchName, clock_gettime, RealOutputQueue};

// How the case finds the standard streams bound.
enum class Bound {
  kOwn,        // pipes: through descriptions of the door's own
  kSocket,     // sockets
  kWhenReady,  // pipes with no description of its own to be had
};

// The pipe or socket a standard stream is bound to for a case, and the
// other end.
struct Link {
  int door = -1;
  int caller = -1;
};

Link MakeLink(Bound bound, bool door_reads) {
  int ends[2];
  Link link;
  if (bound == Bound::kSocket) {
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) return link;
    return Link{ends[0], ends[1]};
  }
  if (pipe2(ends, O_CLOEXEC) != 0) return link;
  return door_reads ? Link{ends[0], ends[1]} : Link{ends[1], ends[0]};
}

// `door` in place of the test's own standard descriptor `fd`, until put
// back. Nothing may be printed meanwhile.
struct Swapped {
  int fd;
  int kept;
};

Swapped Swap(int fd, int door) {
  Swapped s = {fd, dup(fd)};
  dup2(door, fd);
  return s;
}

void PutBack(const Swapped& s) {
  dup2(s.kept, s.fd);
  close(s.kept);
}

// Binds standard stream `which` (descriptor `fd`) to `door` for the
// platform. Its own description is what it keeps of it; the test's own
// descriptor `fd` is put back at once, so that its output goes where it
// went (a socket, or a pipe without a description of its own, is reached
// through `fd` itself: a case that really writes there swaps it in again).
HostResult BindStandard(Host& host, StandardStream which, int fd, int door,
                        const PosixCalls& calls) {
  Swapped swapped = Swap(fd, door);
  g_posix_calls = calls;
  StreamInfo info;
  HostResult r = host.OpenStandard(which, &info);
  g_posix_calls = kSystemCalls;
  PutBack(swapped);
  return r;
}

// Signals raised by a case that failed must not reach the next one.
void DropPendingBreaks() {
  sigset_t breaks;
  sigemptyset(&breaks);
  for (int s : kBreakSignals) sigaddset(&breaks, s);
  struct timespec now = {};
  while (sigtimedwait(&breaks, nullptr, &now) > 0) {
  }
}

std::string Pattern(size_t size) {
  std::string s(size, '\0');
  for (size_t i = 0; i < size; ++i) s[i] = static_cast<char>('a' + (i * 7 + i / 4096) % 26);
  return s;
}

enum class Action {
  kWrite,    // Write(fd) at the stream's position
  kWriteAt,  // Write(fd) at a position
  kRead,     // Read(fd) at the stream's position
  kReadAt,
  kSync,
  kOpen,
  kPause,             // Pause(2500)
  kHold,              // HoldBreaks(true)
  kHoldAcrossAWrite,  // HoldBreaks(true), Write(fd), HoldBreaks(false) reported
  kWriteAfterAStop,   // Read(standard input) stops, then Write(fd) reported
  kPauseAfterAStop,   // Read(standard input) stops, then Pause(2500) reported
  kWriteEach,         // WriteEach(fd) of three statements: bytes [0, 4), [4, 7), [7, 10)
};

constexpr int kFile = 7;  // a descriptor that is not one of the standard streams
constexpr uint64_t kAt = 100;

struct RetryCase {
  const char* name;
  Action action;
  int fd = kFile;
  Bound bound = Bound::kOwn;
  unsigned idle_seconds = 0;
  uint64_t deadline_ms = kNoCallDeadline;  // set right before the action
  size_t size = 10;                        // bytes written
  // What the system answers, in order; see ParseAnswers.
  const char* answers = "";
  const char* trace = "";
  // What the platform reports.
  size_t done = 0;
  int number = 0;
  Stop stop = Stop::kNone;
  BreakCause cause = BreakCause::kKeyboard;  // with Stop::kBreak
  const char* reason = nullptr;              // nullptr: none expected
};

void PrintTo(const RetryCase& c, std::ostream* os) { *os << c.name; }

const char kIdle[] = "no reply in time";
const char kTimeUp[] = "the call's time is up";

const RetryCase kCases[] = {
    // Writing a stream that is not a standard one.
    {.name = "APartWrittenIsContinuedWithTheRest",
     .action = Action::kWrite,
     .answers = "write=4 write=6",
     .trace = "write(10)=4 write(6)=6",
     .done = 10},
    {.name = "InterruptedBeforeAnyByteIsTriedAgain",
     .action = Action::kWrite,
     .answers = "write=-EINTR write=10",
     .trace = "write(10)=-EINTR write(10)=10",
     .done = 10},
    {.name = "InterruptedAfterAPartGoesOnWithTheRest",
     .action = Action::kWrite,
     .answers = "write=3 write=-EINTR write=7",
     .trace = "write(10)=3 write(7)=-EINTR write(7)=7",
     .done = 10},
    {.name = "NotReadyWaitsForRoomThenWrites",
     .action = Action::kWrite,
     .answers = "write=-EAGAIN ppoll=1 write=10",
     .trace = "write(10)=-EAGAIN ppoll(out)=1 write(10)=10",
     .done = 10},
    {.name = "AWaitInterruptedWithoutABreakWaitsAgain",
     .action = Action::kWrite,
     .answers = "write=-EAGAIN ppoll=-EINTR ppoll=1 write=10",
     .trace = "write(10)=-EAGAIN ppoll(out)=-EINTR ppoll(out)=1 write(10)=10",
     .done = 10},
    {.name = "NoProgressIsAShortWrite",
     .action = Action::kWrite,
     .answers = "write=4 write=0",
     .trace = "write(10)=4 write(6)=0",
     .done = 4,
     .number = kShortWrite,
     .reason = "short write"},
    {.name = "AFullDiskAfterAPartTellsThePart",
     .action = Action::kWrite,
     .answers = "write=4 write=-ENOSPC",
     .trace = "write(10)=4 write(6)=-ENOSPC",
     .done = 4,
     .number = kShortWrite,
     .reason = "No space left on device"},
    {.name = "AFailureThatStaysIsReportedNotRetried",
     .action = Action::kWrite,
     .answers = "write=-EIO*",
     .trace = "write(10)=-EIO",
     .number = kHardwareFailure,
     .reason = "Input/output error"},
    {.name = "NotReadyAndTheWaitFailsIsAFailure",
     .action = Action::kWrite,
     .answers = "write=-EAGAIN ppoll=-EINVAL",
     .trace = "write(10)=-EAGAIN ppoll(out)=-EINVAL",
     .number = kHardwareFailure,
     .reason = "Invalid argument"},
    {.name = "AReaderGoneFromAnotherStreamIsAFailure",
     .action = Action::kWrite,
     .answers = "write=-EPIPE",
     .trace = "write(10)=-EPIPE",
     .number = kWriteFault,
     .reason = "Broken pipe"},
    {.name = "AnotherStreamHasNoIdleLimit",
     .action = Action::kWrite,
     .idle_seconds = 60,
     .answers = "write=-EAGAIN ppoll=1 write=10",
     .trace = "write(10)=-EAGAIN ppoll(out)=1 write(10)=10",
     .done = 10},
    {.name = "ABreakEndsTheWaitOfAnotherStream",
     .action = Action::kWrite,
     .answers = "write=-EAGAIN ppoll=SIGINT",
     .trace = "write(10)=-EAGAIN ppoll(out)=SIGINT",
     .stop = Stop::kBreak,
     .reason = "SIGINT"},
    // Statements, each an attempt of its own: one that does not go whole at
    // once goes on as a single write does, and the next starts after it.
    {.name = "StatementsThatGoWholeAreOneWriteEach",
     .action = Action::kWriteEach,
     .answers = "write=4 write=3 write=3",
     .trace = "write(4)=4 write(3)=3 write(3)=3",
     .done = 10},
    {.name = "AStatementWrittenInPartGoesOnWithItsRest",
     .action = Action::kWriteEach,
     .answers = "write=4 write=1 write=2 write=3",
     .trace = "write(4)=4 write(3)=1 write(2)=2 write(3)=3",
     .done = 10},
    {.name = "AStatementInterruptedIsTriedAgain",
     .action = Action::kWriteEach,
     .answers = "write=4 write=-EINTR write=3 write=3",
     .trace = "write(4)=4 write(3)=-EINTR write(3)=3 write(3)=3",
     .done = 10},
    {.name = "AStatementNotReadyWaitsThenTheRestFollow",
     .action = Action::kWriteEach,
     .answers = "write=4 write=-EAGAIN ppoll=1 write=3 write=3",
     .trace = "write(4)=4 write(3)=-EAGAIN ppoll(out)=1 write(3)=3 write(3)=3",
     .done = 10},
    {.name = "AStatementThatFailsEndsTheStatements",
     .action = Action::kWriteEach,
     .answers = "write=4 write=-EIO*",
     .trace = "write(4)=4 write(3)=-EIO",
     .done = 4,
     .number = kHardwareFailure,
     .reason = "Input/output error"},
    {.name = "AStatementWithNoProgressIsAShortWrite",
     .action = Action::kWriteEach,
     .answers = "write=4 write=2 write=0",
     .trace = "write(4)=4 write(3)=2 write(1)=0",
     .done = 6,
     .number = kShortWrite,
     .reason = "short write"},
    {.name = "ABreakInAStatementsWaitEndsTheStatements",
     .action = Action::kWriteEach,
     .answers = "write=4 write=-EAGAIN ppoll=SIGINT",
     .trace = "write(4)=4 write(3)=-EAGAIN ppoll(out)=SIGINT",
     .done = 4,
     .stop = Stop::kBreak,
     .reason = "SIGINT"},
    // Writing the caller's output.
    {.name = "TheCallersOutputTakesWhatItCanThenWaits",
     .action = Action::kWrite,
     .fd = STDOUT_FILENO,
     .answers = "write=4 write=-EAGAIN ppoll=1 write=6",
     .trace = "write(10)=4 write(6)=-EAGAIN ppoll(out)=1 write(6)=6",
     .done = 10},
    {.name = "ABreakInTheWaitOfABlockedWriteTellsWhatWent",
     .action = Action::kWrite,
     .fd = STDOUT_FILENO,
     .answers = "write=4 write=-EAGAIN ppoll=SIGTERM",
     .trace = "write(10)=4 write(6)=-EAGAIN ppoll(out)=SIGTERM",
     .done = 4,
     .stop = Stop::kBreak,
     .cause = BreakCause::kTerminate,
     .reason = "SIGTERM"},
    {.name = "ABreakEndsAWaitUnderTheIdleLimit",
     .action = Action::kWrite,
     .fd = STDOUT_FILENO,
     .idle_seconds = 60,
     .answers = "write=-EAGAIN ppoll=SIGHUP",
     .trace = "write(10)=-EAGAIN ppoll(out,60000ms)=SIGHUP",
     .stop = Stop::kBreak,
     .cause = BreakCause::kSighup,
     .reason = "SIGHUP"},
    {.name = "AWriteThatNeverBecomesReadyEndsAtTheIdleLimit",
     .action = Action::kWrite,
     .fd = STDOUT_FILENO,
     .idle_seconds = 60,
     .answers = "write=4 write=-EAGAIN ppoll=0",
     .trace = "write(10)=4 write(6)=-EAGAIN ppoll(out,60000ms)=0",
     .done = 4,
     .stop = Stop::kIdle,
     .reason = kIdle},
    // Only the caller's link above knows a key from a keep-alive: bytes that
    // go leave the clock as it runs.
    {.name = "BytesTakenLeaveTheIdleClockRunning",
     .action = Action::kWrite,
     .fd = STDOUT_FILENO,
     .idle_seconds = 60,
     .answers = "write=-EAGAIN ppoll=1+20000 write=4 write=-EAGAIN ppoll=1+30000 write=6",
     .trace = "write(10)=-EAGAIN ppoll(out,60000ms)=1 write(10)=4 write(6)=-EAGAIN "
              "ppoll(out,40000ms)=1 write(6)=6",
     .done = 10},
    {.name = "AWaitWokenWithoutBytesKeepsTheIdleClock",
     .action = Action::kWrite,
     .fd = STDOUT_FILENO,
     .idle_seconds = 60,
     .answers = "write=-EAGAIN ppoll=1+20000 write=-EAGAIN ppoll=-EINTR+15000 ppoll=0",
     .trace = "write(10)=-EAGAIN ppoll(out,60000ms)=1 write(10)=-EAGAIN ppoll(out,40000ms)=-EINTR "
              "ppoll(out,25000ms)=0",
     .stop = Stop::kIdle,
     .reason = kIdle},
    {.name = "AReaderGoneFromTheCallersOutputIsAHangUp",
     .action = Action::kWrite,
     .fd = STDOUT_FILENO,
     .answers = "write=5 write=-EPIPE",
     .trace = "write(10)=5 write(5)=-EPIPE",
     .done = 5,
     .stop = Stop::kHangUp,
     .reason = "Broken pipe"},
    {.name = "ASocketIsWrittenWithoutWaitingOrRaising",
     .action = Action::kWrite,
     .fd = STDOUT_FILENO,
     .bound = Bound::kSocket,
     .answers = "send=4 send=-EAGAIN ppoll=1 send=6",
     .trace = "send(10)=4 send(6)=-EAGAIN ppoll(out)=1 send(6)=6",
     .done = 10},
    {.name = "AResetSocketIsAHangUp",
     .action = Action::kWrite,
     .fd = STDOUT_FILENO,
     .bound = Bound::kSocket,
     .answers = "send=-ECONNRESET",
     .trace = "send(10)=-ECONNRESET",
     .stop = Stop::kHangUp,
     .reason = "Connection reset by peer"},
    {.name = "WithoutADescriptionOfItsOwnAPipeIsWrittenOnlyWhenReady",
     .action = Action::kWrite,
     .fd = STDOUT_FILENO,
     .bound = Bound::kWhenReady,
     .size = PIPE_BUF + 100,
     .answers = "ppoll=1 write=4096 ppoll=1 write=100",
     .trace = "ppoll(out)=1 write(4096)=4096 ppoll(out)=1 write(100)=100",
     .done = PIPE_BUF + 100},
    {.name = "WithoutADescriptionOfItsOwnABreakEndsTheWait",
     .action = Action::kWrite,
     .fd = STDOUT_FILENO,
     .bound = Bound::kWhenReady,
     .answers = "ppoll=SIGQUIT",
     .trace = "ppoll(out)=SIGQUIT",
     .stop = Stop::kBreak,
     .cause = BreakCause::kQuit,
     .reason = "SIGQUIT"},
    // Writing the console.
    // The console is no caller: a wait on it is bounded by a few seconds of
    // its own, and by the idle limit when that is shorter.
    {.name = "TheConsolesWaitHasABoundOfItsOwn",
     .action = Action::kWrite,
     .fd = STDERR_FILENO,
     .idle_seconds = 60,
     .answers = "write=-EAGAIN ppoll=1 write=10",
     .trace = "write(10)=-EAGAIN ppoll(out,5000ms)=1 write(10)=10",
     .done = 10},
    {.name = "AConsoleThatTakesNothingForItsBoundIsAFailure",
     .action = Action::kWrite,
     .fd = STDERR_FILENO,
     .answers = "write=4 write=-EAGAIN ppoll=0",
     .trace = "write(10)=4 write(6)=-EAGAIN ppoll(out,5000ms)=0",
     .done = 4,
     .number = kWriteFault,
     .reason = "it took nothing for a few seconds (a log nobody reads?)"},
    {.name = "TheConsolesBoundIsNeverPastTheIdleLimit",
     .action = Action::kWrite,
     .fd = STDERR_FILENO,
     .idle_seconds = 1,
     .answers = "write=-EAGAIN ppoll=0",
     .trace = "write(10)=-EAGAIN ppoll(out,1000ms)=0",
     .number = kWriteFault,
     .reason = "it took nothing for a few seconds (a log nobody reads?)"},
    {.name = "ABreakEndsTheConsolesWait",
     .action = Action::kWrite,
     .fd = STDERR_FILENO,
     .answers = "write=3 write=-EAGAIN ppoll=SIGQUIT",
     .trace = "write(10)=3 write(7)=-EAGAIN ppoll(out,5000ms)=SIGQUIT",
     .done = 3,
     .stop = Stop::kBreak,
     .cause = BreakCause::kQuit,
     .reason = "SIGQUIT"},
    {.name = "AReaderGoneFromTheConsoleIsAFailure",
     .action = Action::kWrite,
     .fd = STDERR_FILENO,
     .answers = "write=-EPIPE",
     .trace = "write(10)=-EPIPE",
     .number = kWriteFault,
     .reason = "Broken pipe"},
    // Writing at a position.
    {.name = "APartWrittenAtAPositionGoesOnAfterIt",
     .action = Action::kWriteAt,
     .answers = "pwrite=4 pwrite=6",
     .trace = "pwrite(10@100)=4 pwrite(6@104)=6",
     .done = 10},
    {.name = "InterruptedAtAPositionTriesTheSamePosition",
     .action = Action::kWriteAt,
     .answers = "pwrite=3 pwrite=-EINTR pwrite=7",
     .trace = "pwrite(10@100)=3 pwrite(7@103)=-EINTR pwrite(7@103)=7",
     .done = 10},
    {.name = "NoProgressAtAPositionIsAShortWrite",
     .action = Action::kWriteAt,
     .answers = "pwrite=0",
     .trace = "pwrite(10@100)=0",
     .number = kShortWrite,
     .reason = "short write"},
    {.name = "AFullDiskThatStaysIsReportedOnce",
     .action = Action::kWriteAt,
     .answers = "pwrite=-ENOSPC*",
     .trace = "pwrite(10@100)=-ENOSPC",
     .number = kShortWrite,
     .reason = "No space left on device"},
    // Reading a stream.
    {.name = "AnInterruptedReadIsTriedAgain",
     .action = Action::kRead,
     .answers = "read=-EINTR read=6",
     .trace = "read(10)=-EINTR read(10)=6",
     .done = 6},
    {.name = "NoDataYetWaitsForIt",
     .action = Action::kRead,
     .answers = "read=-EAGAIN ppoll=1 read=6",
     .trace = "read(10)=-EAGAIN ppoll(in)=1 read(10)=6",
     .done = 6},
    {.name = "TheEndOfTheDataIsNoFailure",
     .action = Action::kRead,
     .answers = "read=0",
     .trace = "read(10)=0"},
    {.name = "AFailedReadIsReported",
     .action = Action::kRead,
     .answers = "read=-EIO",
     .trace = "read(10)=-EIO",
     .number = kHardwareFailure,
     .reason = "Input/output error"},
    // Reading the caller's input.
    {.name = "AResetCallersInputIsAHangUp",
     .action = Action::kRead,
     .fd = STDIN_FILENO,
     .answers = "read=-ECONNRESET",
     .trace = "read(10)=-ECONNRESET",
     .stop = Stop::kHangUp,
     .reason = "Connection reset by peer"},
    {.name = "ATerminalThatHungUpIsAHangUp",
     .action = Action::kRead,
     .fd = STDIN_FILENO,
     .answers = "read=-EIO",
     .trace = "read(10)=-EIO",
     .stop = Stop::kHangUp,
     .reason = "Input/output error"},
    {.name = "ABreakWhileWaitingForTheCaller",
     .action = Action::kRead,
     .fd = STDIN_FILENO,
     .answers = "read=-EAGAIN ppoll=SIGINT",
     .trace = "read(10)=-EAGAIN ppoll(in)=SIGINT",
     .stop = Stop::kBreak,
     .reason = "SIGINT"},
    {.name = "ASocketIsReadWithoutWaiting",
     .action = Action::kRead,
     .fd = STDIN_FILENO,
     .bound = Bound::kSocket,
     .answers = "recv=-EAGAIN ppoll=1 recv=6",
     .trace = "recv(10)=-EAGAIN ppoll(in)=1 recv(10)=6",
     .done = 6},
    {.name = "WithoutADescriptionOfItsOwnInputIsReadOnlyWhenReady",
     .action = Action::kRead,
     .fd = STDIN_FILENO,
     .bound = Bound::kWhenReady,
     .answers = "ppoll=1 read=6",
     .trace = "ppoll(in)=1 read(10)=6",
     .done = 6},
    // Waiting for the caller, with an idle limit.
    {.name = "AnInterruptedWaitForTheCallerWaitsAgain",
     .action = Action::kRead,
     .fd = STDIN_FILENO,
     .idle_seconds = 60,
     .answers = "read=-EAGAIN ppoll=-EINTR ppoll=1 read=6",
     .trace = "read(10)=-EAGAIN ppoll(in,60000ms)=-EINTR ppoll(in,60000ms)=1 read(10)=6",
     .done = 6},
    {.name = "AReplyJustInTimeIsTaken",
     .action = Action::kRead,
     .fd = STDIN_FILENO,
     .idle_seconds = 60,
     .answers = "read=-EAGAIN ppoll=1+59999 read=6",
     .trace = "read(10)=-EAGAIN ppoll(in,60000ms)=1 read(10)=6",
     .done = 6},
    {.name = "AReadWithNothingComingEndsAtTheIdleLimit",
     .action = Action::kRead,
     .fd = STDIN_FILENO,
     .idle_seconds = 60,
     .answers = "read=-EAGAIN ppoll=0",
     .trace = "read(10)=-EAGAIN ppoll(in,60000ms)=0",
     .stop = Stop::kIdle,
     .reason = kIdle},
    {.name = "AFailedWaitForTheCallerIsReported",
     .action = Action::kRead,
     .fd = STDIN_FILENO,
     .idle_seconds = 60,
     .answers = "read=-EAGAIN ppoll=-EBADF",
     .trace = "read(10)=-EAGAIN ppoll(in,60000ms)=-EBADF",
     .number = kFileNotOpen,
     .reason = "Bad file descriptor"},
    // The call's deadline: every wait on the caller ends there, whichever
    // of it and the idle limit comes first; a wait that finds the caller
    // ready goes on past it.
    {.name = "AReadWithNothingComingEndsAtTheDeadline",
     .action = Action::kRead,
     .fd = STDIN_FILENO,
     .idle_seconds = 60,
     .deadline_ms = 30000,
     .answers = "read=-EAGAIN ppoll=0",
     .trace = "read(10)=-EAGAIN ppoll(in,30000ms)=0",
     .stop = Stop::kDeadline,
     .reason = kTimeUp},
    {.name = "AnIdleLimitThatComesFirstEndsTheReadBeforeTheDeadline",
     .action = Action::kRead,
     .fd = STDIN_FILENO,
     .idle_seconds = 60,
     .deadline_ms = 90000,
     .answers = "read=-EAGAIN ppoll=0",
     .trace = "read(10)=-EAGAIN ppoll(in,60000ms)=0",
     .stop = Stop::kIdle,
     .reason = kIdle},
    {.name = "WithoutAnIdleLimitTheDeadlineStillEndsTheRead",
     .action = Action::kRead,
     .fd = STDIN_FILENO,
     .deadline_ms = 2000,
     .answers = "read=-EAGAIN ppoll=-EINTR+1500 ppoll=0",
     .trace = "read(10)=-EAGAIN ppoll(in,2000ms)=-EINTR ppoll(in,500ms)=0",
     .stop = Stop::kDeadline,
     .reason = kTimeUp},
    {.name = "AWaitWokenAfterTheDeadlineEndsWithoutWaitingAgain",
     .action = Action::kRead,
     .fd = STDIN_FILENO,
     .deadline_ms = 2000,
     .answers = "read=-EAGAIN ppoll=-EINTR+2500",
     .trace = "read(10)=-EAGAIN ppoll(in,2000ms)=-EINTR",
     .stop = Stop::kDeadline,
     .reason = kTimeUp},
    {.name = "AReplyThereAtTheDeadlineIsTaken",
     .action = Action::kRead,
     .fd = STDIN_FILENO,
     .bound = Bound::kWhenReady,
     .deadline_ms = 0,
     .answers = "ppoll=1 read=6",
     .trace = "ppoll(in,0ms)=1 read(10)=6",
     .done = 6},
    {.name = "ABlockedWriteEndsAtTheDeadlineTellingWhatWent",
     .action = Action::kWrite,
     .fd = STDOUT_FILENO,
     .idle_seconds = 60,
     .deadline_ms = 45000,
     .answers = "write=4 write=-EAGAIN ppoll=0",
     .trace = "write(10)=4 write(6)=-EAGAIN ppoll(out,45000ms)=0",
     .done = 4,
     .stop = Stop::kDeadline,
     .reason = kTimeUp},
    {.name = "ABreakEndsAWaitUnderTheDeadline",
     .action = Action::kWrite,
     .fd = STDOUT_FILENO,
     .deadline_ms = 45000,
     .answers = "write=-EAGAIN ppoll=SIGTERM",
     .trace = "write(10)=-EAGAIN ppoll(out,45000ms)=SIGTERM",
     .stop = Stop::kBreak,
     .cause = BreakCause::kTerminate,
     .reason = "SIGTERM"},
    {.name = "TheConsolesWaitEndsAtTheDeadline",
     .action = Action::kWrite,
     .fd = STDERR_FILENO,
     .deadline_ms = 1000,
     .answers = "write=-EAGAIN ppoll=0",
     .trace = "write(10)=-EAGAIN ppoll(out,1000ms)=0",
     .stop = Stop::kDeadline,
     .reason = kTimeUp},
    {.name = "ADeadlineFarOffLeavesTheConsolesOwnBound",
     .action = Action::kWrite,
     .fd = STDERR_FILENO,
     .deadline_ms = 60000,
     .answers = "write=-EAGAIN ppoll=0",
     .trace = "write(10)=-EAGAIN ppoll(out,5000ms)=0",
     .number = kWriteFault,
     .reason = "it took nothing for a few seconds (a log nobody reads?)"},
    {.name = "AnotherStreamHasNoDeadline",
     .action = Action::kWrite,
     .deadline_ms = 1000,
     .answers = "write=-EAGAIN ppoll=1 write=10",
     .trace = "write(10)=-EAGAIN ppoll(out)=1 write(10)=10",
     .done = 10},
    // Reading at a position.
    {.name = "AnInterruptedReadAtAPositionIsTriedAgain",
     .action = Action::kReadAt,
     .answers = "pread=-EINTR pread=6",
     .trace = "pread(10@100)=-EINTR pread(10@100)=6",
     .done = 6},
    {.name = "AFailedReadAtAPositionIsReported",
     .action = Action::kReadAt,
     .answers = "pread=-EIO",
     .trace = "pread(10@100)=-EIO",
     .number = kHardwareFailure,
     .reason = "Input/output error"},
    // Syncing.
    {.name = "ASyncCutShortBySignalsIsMadeAgain",
     .action = Action::kSync,
     .answers = "fdatasync=-EINTR fdatasync=-EINTR fdatasync=0",
     .trace = "fdatasync()=-EINTR fdatasync()=-EINTR fdatasync()=0"},
    {.name = "AFailedSyncIsReportedNotRetried",
     .action = Action::kSync,
     .answers = "fdatasync=-EIO*",
     .trace = "fdatasync()=-EIO",
     .number = kHardwareFailure,
     .reason = "Input/output error"},
    // Opening.
    {.name = "AnInterruptedOpenIsTriedAgain",
     .action = Action::kOpen,
     .answers = "open=-EINTR open=0",
     .trace = "open()=-EINTR open()=0"},
    {.name = "AFailedOpenThatStaysIsReportedOnce",
     .action = Action::kOpen,
     .answers = "open=-EACCES*",
     .trace = "open()=-EACCES",
     .number = kAccessDenied,
     .reason = "Permission denied"},
    // Pausing.
    {.name = "APauseRunsOut",
     .action = Action::kPause,
     .answers = "ppoll=0",
     .trace = "ppoll(2500ms)=0"},
    {.name = "APauseCutByABreak",
     .action = Action::kPause,
     .answers = "ppoll=SIGINT",
     .trace = "ppoll(2500ms)=SIGINT",
     .stop = Stop::kBreak,
     .reason = "SIGINT"},
    {.name = "APauseWokenWithoutABreakWaitsOnlyTheRest",
     .action = Action::kPause,
     .answers = "ppoll=-EINTR+1000 ppoll=0",
     .trace = "ppoll(2500ms)=-EINTR ppoll(1500ms)=0"},
    {.name = "APauseEndsAtTheDeadline",
     .action = Action::kPause,
     .deadline_ms = 1000,
     .answers = "ppoll=0",
     .trace = "ppoll(1000ms)=0",
     .stop = Stop::kDeadline,
     .reason = kTimeUp},
    {.name = "APauseThatEndsBeforeTheDeadlineIsAPause",
     .action = Action::kPause,
     .deadline_ms = 2501,
     .answers = "ppoll=0",
     .trace = "ppoll(2500ms)=0"},
    // Holding breaks.
    {.name = "ABreakThatCameBeforeTheHoldIsReportedByIt",
     .action = Action::kHold,
     .answers = "ppoll=SIGHUP",
     .trace = "ppoll(0ms)=SIGHUP",
     .stop = Stop::kBreak,
     .cause = BreakCause::kSighup,
     .reason = "SIGHUP"},
    {.name = "ABreakWhileHeldWaitsForTheWriteAndIsReportedOnLettingGo",
     .action = Action::kHoldAcrossAWrite,
     .fd = STDOUT_FILENO,
     .answers = "ppoll=0 write=-EAGAIN ppoll=SIGINT ppoll=1 write=10 ppoll=0 ppoll=0",
     .trace = "ppoll(0ms)=0 write(10)=-EAGAIN ppoll(out)=SIGINT ppoll(out)=1 write(10)=10 "
              "ppoll(0ms)=0 ppoll(0ms)=0",
     .done = 10,
     .stop = Stop::kBreak,
     .reason = "SIGINT"},
    {.name = "ABreakThatCameAfterTheLastWaitIsLetInOnLettingGo",
     .action = Action::kHoldAcrossAWrite,
     .fd = STDOUT_FILENO,
     .answers = "ppoll=0 write=10 ppoll=SIGTERM ppoll=0",
     .trace = "ppoll(0ms)=0 write(10)=10 ppoll(0ms)=SIGTERM ppoll(0ms)=0",
     .done = 10,
     .stop = Stop::kBreak,
     .cause = BreakCause::kTerminate,
     .reason = "SIGTERM"},
    {.name = "NoBreakWhileHeldLetsGoQuietly",
     .action = Action::kHoldAcrossAWrite,
     .fd = STDOUT_FILENO,
     .answers = "ppoll=0 write=10 ppoll=0 ppoll=0",
     .trace = "ppoll(0ms)=0 write(10)=10 ppoll(0ms)=0 ppoll(0ms)=0",
     .done = 10},
    // On the way out, after a stop: one attempt, no wait, the stop again.
    {.name = "OnTheWayOutWhatGoesAtOnceIsAllThatGoes",
     .action = Action::kWriteAfterAStop,
     .fd = STDOUT_FILENO,
     .answers = "read=-ECONNRESET write=4",
     .trace = "read(10)=-ECONNRESET write(10)=4",
     .done = 4,
     .stop = Stop::kHangUp,
     .reason = "Connection reset by peer"},
    {.name = "OnTheWayOutAStalledOutputIsNotWaitedFor",
     .action = Action::kWriteAfterAStop,
     .fd = STDOUT_FILENO,
     .idle_seconds = 60,
     .answers = "read=-EAGAIN ppoll=SIGHUP write=-EAGAIN",
     .trace = "read(10)=-EAGAIN ppoll(in,60000ms)=SIGHUP write(10)=-EAGAIN",
     .stop = Stop::kBreak,
     .cause = BreakCause::kSighup,
     .reason = "SIGHUP"},
    {.name = "OnTheWayOutAWriteThatGoesWholeSucceeds",
     .action = Action::kWriteAfterAStop,
     .fd = STDOUT_FILENO,
     .idle_seconds = 60,
     .answers = "read=-EAGAIN ppoll=0 write=10",
     .trace = "read(10)=-EAGAIN ppoll(in,60000ms)=0 write(10)=10",
     .done = 10},
    {.name = "OnTheWayOutTheConsoleIsNotWaitedForEither",
     .action = Action::kWriteAfterAStop,
     .fd = STDERR_FILENO,
     .answers = "read=-EIO write=3",
     .trace = "read(10)=-EIO write(10)=3",
     .done = 3,
     .stop = Stop::kHangUp,
     .reason = "Input/output error"},
    {.name = "OnTheWayOutWithoutADescriptionOfItsOwnReadinessIsOnlyAsked",
     .action = Action::kWriteAfterAStop,
     .fd = STDOUT_FILENO,
     .bound = Bound::kWhenReady,
     .answers = "ppoll=SIGINT ppoll=0",
     .trace = "ppoll(in)=SIGINT ppoll(out,0ms)=0",
     .stop = Stop::kBreak,
     .reason = "SIGINT"},
    {.name = "OnTheWayOutAPauseReturnsAtOnce",
     .action = Action::kPauseAfterAStop,
     .answers = "read=-EIO",
     .trace = "read(10)=-EIO"},
};

class PosixRetry : public ::testing::TestWithParam<RetryCase> {
 protected:
  void SetUp() override { host_ = &FreshPlatform(); }
  void TearDown() override {
    g_posix_calls = kSystemCalls;
    g_script = nullptr;
    DropPendingBreaks();
    for (const Link& link : links_) {
      close(link.door);
      close(link.caller);
    }
  }

  // The standard streams on pipes or sockets, as the case says.
  void BindStandardStreams(Bound bound) {
    const PosixCalls& calls = bound == Bound::kWhenReady ? kNoOwnDescription : kSystemCalls;
    const struct {
      StandardStream which;
      int fd;
    } kStreams[] = {{StandardStream::kInput, STDIN_FILENO},
                    {StandardStream::kOutput, STDOUT_FILENO},
                    {StandardStream::kConsole, STDERR_FILENO}};
    for (const auto& s : kStreams) {
      Link link = MakeLink(bound, s.fd == STDIN_FILENO);
      ASSERT_GE(link.door, 0) << strerror(errno);
      links_.push_back(link);
      HostResult r = BindStandard(*host_, s.which, s.fd, link.door, calls);
      ASSERT_TRUE(r.ok()) << s.fd << ": " << r.reason;
    }
  }

  Host* host_ = nullptr;
  std::vector<Link> links_;
};

TEST_P(PosixRetry, TheLoopRetriesWhatItMustAndReportsTheRest) {
  const RetryCase& c = GetParam();
  BindStandardStreams(c.bound);
  if (HasFatalFailure()) return;
  host_->SetIdleLimit(c.idle_seconds);
  Script script;
  script.answers = ParseAnswers(c.answers);
  g_script = &script;
  g_posix_calls = kScripted;
  // Measured from here, on the script's clock.
  host_->SetCallDeadline(c.deadline_ms);
  const std::string bytes = Pattern(c.size);
  char buffer[10] = {};
  size_t done = 0;
  HostResult r;
  switch (c.action) {
    case Action::kWrite:
      r = host_->Write(c.fd, kStreamPosition, bytes.data(), bytes.size(), &done);
      break;
    case Action::kWriteAt:
      r = host_->Write(c.fd, kAt, bytes.data(), bytes.size(), &done);
      break;
    case Action::kWriteEach: {
      const uint16_t ends[] = {4, 7, 10};
      r = host_->WriteEach(c.fd, bytes.data(), ends, 3, &done);
      break;
    }
    case Action::kRead:
      r = host_->Read(c.fd, kStreamPosition, buffer, sizeof buffer, &done);
      break;
    case Action::kReadAt:
      r = host_->Read(c.fd, kAt, buffer, sizeof buffer, &done);
      break;
    case Action::kSync:
      r = host_->Sync(c.fd);
      break;
    case Action::kOpen: {
      // ctest runs each case in a process of its own, at the same time.
      std::string file = ::testing::TempDir() + "retry-open-" + std::to_string(getpid());
      int fd = open(file.c_str(), O_CREAT | O_WRONLY | O_TRUNC, 0600);
      ASSERT_GE(fd, 0);
      close(fd);
      int handle = -1;
      r = host_->Open(file.c_str(), Access::kReadOnly, &handle);
      EXPECT_EQ(handle >= 0, r.ok()) << c.name;
      if (handle >= 0) close(handle);
      unlink(file.c_str());
      break;
    }
    case Action::kPause:
      r = host_->Pause(2500);
      break;
    case Action::kHold:
      r = host_->HoldBreaks(true);
      break;
    case Action::kHoldAcrossAWrite: {
      HostResult held = host_->HoldBreaks(true);
      EXPECT_TRUE(held.ok()) << c.name << ": " << held.reason;
      HostResult written = host_->Write(c.fd, kStreamPosition, bytes.data(), bytes.size(), &done);
      EXPECT_TRUE(written.ok()) << c.name << ": " << written.reason;
      r = host_->HoldBreaks(false);
      // Reported once: no longer pending.
      HostResult again = host_->HoldBreaks(false);
      EXPECT_TRUE(again.ok()) << c.name << ": " << again.reason;
      break;
    }
    case Action::kWriteAfterAStop:
    case Action::kPauseAfterAStop: {
      size_t got = 0;
      HostResult first = host_->Read(STDIN_FILENO, kStreamPosition, buffer, sizeof buffer, &got);
      EXPECT_TRUE(first.stopped()) << c.name;
      r = c.action == Action::kPauseAfterAStop
              ? host_->Pause(2500)
              : host_->Write(c.fd, kStreamPosition, bytes.data(), bytes.size(), &done);
      break;
    }
  }
  EXPECT_EQ(script.trace, c.trace) << c.name;
  EXPECT_EQ(r.error, c.number) << c.name;
  EXPECT_EQ(static_cast<int>(r.stop), static_cast<int>(c.stop)) << c.name;
  if (c.stop == Stop::kBreak) {
    EXPECT_EQ(static_cast<int>(r.cause), static_cast<int>(c.cause)) << c.name;
  }
  if (c.reason == nullptr) {
    EXPECT_EQ(r.reason, nullptr) << c.name << ": " << r.reason;
  } else {
    ASSERT_NE(r.reason, nullptr) << c.name;
    EXPECT_STREQ(r.reason, c.reason) << c.name;
  }
  EXPECT_EQ(done, c.done) << c.name;
  bool reads = c.action == Action::kRead || c.action == Action::kReadAt;
  // Each byte goes once, in order; what a read gives arrives whole.
  EXPECT_EQ(script.taken, reads ? "" : bytes.substr(0, c.done)) << c.name;
  if (reads) {
    EXPECT_EQ(std::string(buffer, done), std::string(kSource, c.done)) << c.name;
  }
}

INSTANTIATE_TEST_SUITE_P(Scripted, PosixRetry, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<RetryCase>& param) {
                           return std::string(param.param.name);
                         });

// The end of a run: what the door wrote to the caller's terminal is
// waited for until the terminal has sent it, and what it wrote to the
// caller's socket until the other end has it (acknowledged or read), what
// the caller sends meanwhile read and dropped, so that no unread input
// makes the socket's close a reset; asked every 20 ms, for 3 s at most and
// never past the idle limit; a break ends the wait. The platform ends the
// process, so each case runs in one of its own, with its standard output a
// pseudo-terminal, a pipe, or a socket that is standard input too, and
// sends its trace back as it goes.
enum class Output : uint8_t { kTerminal, kPipe, kSocket };

struct ExitCase {
  const char* name;
  Output output = Output::kTerminal;
  bool after_a_stop = false;  // the caller's input reported a hang-up first
  unsigned idle_seconds = 0;
  uint64_t deadline_ms = kNoCallDeadline;
  const char* answers = "";
  std::string trace;
};

void PrintTo(const ExitCase& c, std::ostream* os) { *os << c.name; }

std::string Repeated(const std::string& call, int times) {
  std::string calls;
  for (int i = 0; i < times; ++i) calls += " " + call;
  return calls;
}

const ExitCase kExitCases[] = {
    {.name = "TheEndWaitsUntilTheTerminalHasSentAll",
     .answers = "outq=120 ppoll=0 outq=30 ppoll=0 outq=0",
     .trace = "outq()=120 ppoll(20ms)=0 outq()=30 ppoll(20ms)=0 outq()=0"},
    {.name = "NothingQueuedIsNothingWaitedFor", .answers = "outq=0", .trace = "outq()=0"},
    {.name = "AtMostThreeSeconds",
     .answers = "outq=120 ppoll=0+2970 outq=120 ppoll=0 outq=120",
     .trace = "outq()=120 ppoll(20ms)=0 outq()=120 ppoll(10ms)=0 outq()=120"},
    {.name = "NeverPastTheIdleLimit",
     .idle_seconds = 1,
     .answers = "outq=120 ppoll=0+970 outq=120 ppoll=0 outq=120",
     .trace = "outq()=120 ppoll(20ms)=0 outq()=120 ppoll(10ms)=0 outq()=120"},
    {.name = "NeverPastTheCallsDeadline",
     .deadline_ms = 500,
     .answers = "outq=120 ppoll=0+470 outq=120 ppoll=0 outq=120",
     .trace = "outq()=120 ppoll(20ms)=0 outq()=120 ppoll(10ms)=0 outq()=120"},
    {.name = "ABreakEndsTheWait",
     .answers = "outq=120 ppoll=SIGTERM",
     .trace = "outq()=120 ppoll(20ms)=SIGTERM"},
    {.name = "AQueueTheSystemCannotTellIsNotWaitedFor",
     .answers = "outq=-EIO",
     .trace = "outq()=-EIO"},
    {.name = "NeitherATerminalNorASocketIsAsked", .output = Output::kPipe, .trace = ""},
    {.name = "OnTheWayOutAfterAStopNothingIsWaitedFor",
     .after_a_stop = true,
     .answers = "read=-EIO",
     .trace = "read(10)=-EIO"},
    // The caller's socket: its input is waited on beside the clock and
    // dropped as it comes, and dropped once more when nothing is left to
    // wait for, right before the end.
    {.name = "OnASocketTheEndWaitsUntilTheCallerHasAllDroppingWhatItSends",
     .output = Output::kSocket,
     .answers = "outq=120 ppoll=0 outq=30 ppoll=1 recv=3 recv=-EAGAIN outq=0 recv=1 recv=-EAGAIN",
     .trace = "outq()=120 ppoll(in,20ms)=0 outq()=30 ppoll(in,20ms)=1 recv(4096)=3 "
              "recv(4096)=-EAGAIN outq()=0 recv(4096)=1 recv(4096)=-EAGAIN"},
    {.name = "OnASocketWithNothingQueuedWhatCameIsDroppedAtOnce",
     .output = Output::kSocket,
     .answers = "outq=0 recv=-EINTR recv=2 recv=-EAGAIN",
     .trace = "outq()=0 recv(4096)=-EINTR recv(4096)=2 recv(4096)=-EAGAIN"},
    {.name = "OnASocketAtMostThreeSeconds",
     .output = Output::kSocket,
     .answers = "outq=120 ppoll=0+2970 outq=120 ppoll=0 outq=120 recv=-EAGAIN",
     .trace = "outq()=120 ppoll(in,20ms)=0 outq()=120 ppoll(in,10ms)=0 outq()=120 "
              "recv(4096)=-EAGAIN"},
    {.name = "OnASocketNeverPastTheIdleLimit",
     .output = Output::kSocket,
     .idle_seconds = 1,
     .answers = "outq=120 ppoll=0+970 outq=120 ppoll=0 outq=120 recv=-EAGAIN",
     .trace = "outq()=120 ppoll(in,20ms)=0 outq()=120 ppoll(in,10ms)=0 outq()=120 "
              "recv(4096)=-EAGAIN"},
    {.name = "OnASocketABreakEndsTheWait",
     .output = Output::kSocket,
     .answers = "outq=120 ppoll=SIGTERM recv=-EAGAIN",
     .trace = "outq()=120 ppoll(in,20ms)=SIGTERM recv(4096)=-EAGAIN"},
    {.name = "OnASocketTheInputsEndLeavesTheWaitToTheClock",
     .output = Output::kSocket,
     .answers = "outq=120 ppoll=1 recv=0 outq=120 ppoll=0 outq=0",
     .trace = "outq()=120 ppoll(in,20ms)=1 recv(4096)=0 outq()=120 ppoll(end,20ms)=0 outq()=0"},
    // A caller who closed the connection whole resets what the door sent
    // after: those bytes are never acknowledged, and the wait ends with the
    // connection, not at the clock's end.
    {.name = "OnASocketTheConnectionsEndEndsTheWait",
     .output = Output::kSocket,
     .answers = "outq=120 ppoll=1 recv=0 outq=3 ppoll=1",
     .trace = "outq()=120 ppoll(in,20ms)=1 recv(4096)=0 outq()=3 ppoll(end,20ms)=1"},
    {.name = "OnASocketACallerGoneEndsTheWait",
     .output = Output::kSocket,
     .answers = "outq=120 ppoll=1 recv=-ECONNRESET",
     .trace = "outq()=120 ppoll(in,20ms)=1 recv(4096)=-ECONNRESET"},
    // A caller who never stops sending: each drop takes 64 KiB at most, so
    // that the clock is looked at between them.
    {.name = "OnASocketAFloodIsDroppedABoundedPartAtATime",
     .output = Output::kSocket,
     .answers = "outq=120 ppoll=1 recv=4096*",
     .trace = "outq()=120 ppoll(in,20ms)=1" + Repeated("recv(4096)=4096", 16) +
              " outq()=unscripted" + Repeated("recv(4096)=4096", 16)},
    {.name = "OnASocketAQueueTheSystemCannotTellIsNotWaitedFor",
     .output = Output::kSocket,
     .answers = "outq=-EINVAL recv=-EAGAIN",
     .trace = "outq()=-EINVAL recv(4096)=-EAGAIN"},
    {.name = "OnASocketOnTheWayOutAfterAStopNothingIsWaitedFor",
     .output = Output::kSocket,
     .after_a_stop = true,
     .answers = "recv=-ECONNRESET",
     .trace = "recv(10)=-ECONNRESET"},
};

class PosixExit : public ::testing::TestWithParam<ExitCase> {};

TEST_P(PosixExit, TheEndWaitsForWhatWasWrittenToReachTheCaller) {
  const ExitCase& c = GetParam();
  constexpr int kCode = 7;
  int trace[2];
  int output[2];
  ASSERT_EQ(pipe2(trace, O_CLOEXEC), 0) << c.name;
  if (c.output == Output::kTerminal) {
    output[0] = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE(output[0], 0) << c.name;
    ASSERT_EQ(grantpt(output[0]), 0) << c.name;
    ASSERT_EQ(unlockpt(output[0]), 0) << c.name;
    output[1] = open(ptsname(output[0]), O_RDWR | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE(output[1], 0) << c.name;
  } else if (c.output == Output::kSocket) {
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, output), 0) << c.name;
  } else {
    ASSERT_EQ(pipe2(output, O_CLOEXEC), 0) << c.name;
  }
  Link input = MakeLink(Bound::kOwn, true);
  ASSERT_GE(input.door, 0) << c.name;
  pid_t child = fork();
  ASSERT_GE(child, 0) << c.name;
  if (child == 0) {
    // Only the platform's own exit ends this process well; any other end
    // says where it went wrong.
    Host& host = FreshPlatform();
    if (dup2(output[1], STDOUT_FILENO) < 0) _exit(101);
    if (c.output == Output::kSocket) {
      // The caller's one connection, both ways, as the platform binds it.
      StreamInfo info;
      if (dup2(output[1], STDIN_FILENO) < 0 ||
          !host.OpenStandard(StandardStream::kInput, &info).ok() ||
          !host.OpenStandard(StandardStream::kOutput, &info).ok()) {
        _exit(102);
      }
    } else if (!BindStandard(host, StandardStream::kInput, STDIN_FILENO, input.door, kSystemCalls)
                    .ok()) {
      _exit(102);
    }
    host.SetIdleLimit(c.idle_seconds);
    Script script;
    script.answers = ParseAnswers(c.answers);
    g_script = &script;
    g_trace_fd = trace[1];
    g_posix_calls = kScripted;
    host.SetCallDeadline(c.deadline_ms);
    if (c.after_a_stop) {
      char buffer[10];
      size_t got = 0;
      if (!host.Read(STDIN_FILENO, kStreamPosition, buffer, sizeof buffer, &got).stopped()) {
        _exit(103);
      }
    }
    host.Exit(kCode);
  }
  close(trace[1]);
  std::string calls;
  char chunk[512];
  for (;;) {
    ssize_t n = read(trace[0], chunk, sizeof chunk);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    calls.append(chunk, static_cast<size_t>(n));
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child) << c.name;
  for (int fd : {trace[0], output[0], output[1], input.door, input.caller}) close(fd);
  EXPECT_TRUE(WIFEXITED(status)) << c.name << ": status " << status;
  EXPECT_EQ(WEXITSTATUS(status), kCode) << c.name;
  EXPECT_EQ(calls, c.trace) << c.name;
}

INSTANTIATE_TEST_SUITE_P(Scripted, PosixExit, ::testing::ValuesIn(kExitCases),
                         [](const ::testing::TestParamInfo<ExitCase>& param) {
                           return std::string(param.param.name);
                         });

// The same on the real system: pipes, sockets and a terminal, real
// signals, the platform's own descriptions.
class PosixForReal : public ::testing::Test {
 protected:
  void SetUp() override { host_ = &FreshPlatform(); }
  void TearDown() override { DropPendingBreaks(); }
  Host* host_ = nullptr;
};

// Reads `fd` to its end, a little at a time.
std::thread Drain(int fd, std::string* got) {
  return std::thread([fd, got] {
    char chunk[4096];
    for (;;) {
      ssize_t n = read(fd, chunk, sizeof chunk);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return;
      got->append(chunk, static_cast<size_t>(n));
    }
  });
}

TEST_F(PosixForReal, ANonBlockingPipeThatFillsUpTakesTheWholeWriteOnce) {
  int ends[2];
  ASSERT_EQ(pipe(ends), 0);
  ASSERT_EQ(fcntl(ends[1], F_SETFL, O_NONBLOCK), 0);
  const std::string bytes = Pattern(4 << 20);
  std::string got;
  std::thread drain = Drain(ends[0], &got);
  size_t done = 0;
  HostResult r = host_->Write(ends[1], kStreamPosition, bytes.data(), bytes.size(), &done);
  close(ends[1]);
  drain.join();
  close(ends[0]);
  EXPECT_TRUE(r.ok()) << r.reason;
  EXPECT_EQ(done, bytes.size());
  EXPECT_TRUE(got == bytes) << "the reader got " << got.size() << " bytes, not the ones written";
}

// The caller's output on a pipe or a socket that a thread drains: every
// byte arrives once, in order, through the platform's own description, and
// the description the board shares with the door still blocks.
TEST_F(PosixForReal, TheCallersOutputArrivesWholeAndItsSharedDescriptionKeepsItsMode) {
  for (Bound bound : {Bound::kOwn, Bound::kSocket}) {
    const char* where = bound == Bound::kOwn ? "pipe" : "socket";
    host_ = &FreshPlatform();
    Link link = MakeLink(bound, false);
    ASSERT_GE(link.door, 0) << where;
    HostResult bound_result =
        BindStandard(*host_, StandardStream::kOutput, STDOUT_FILENO, link.door, kSystemCalls);
    ASSERT_TRUE(bound_result.ok()) << where << ": " << bound_result.reason;
    const std::string bytes = Pattern(4 << 20);
    std::string got;
    std::thread drain = Drain(link.caller, &got);
    size_t done = 0;
    Swapped swapped = Swap(STDOUT_FILENO, bound == Bound::kSocket ? link.door : STDOUT_FILENO);
    HostResult r = host_->Write(STDOUT_FILENO, kStreamPosition, bytes.data(), bytes.size(), &done);
    PutBack(swapped);
    int flags = fcntl(link.door, F_GETFL);
    close(link.door);
    host_ = &FreshPlatform();  // lets go of its own description: the reader sees the end
    drain.join();
    close(link.caller);
    EXPECT_TRUE(r.ok()) << where << ": " << r.reason;
    EXPECT_EQ(done, bytes.size()) << where;
    EXPECT_TRUE(got == bytes) << where << ": the reader got " << got.size()
                              << " bytes, not the ones written";
    EXPECT_EQ(flags & O_NONBLOCK, 0) << where;
  }
}

// The caller's output that takes nothing more (a pipe or socket nobody
// reads, a terminal whose output is stopped) and a signal: the write ends
// with the break and tells what went. Were the write to block outside the
// wait, the watchdog would drain the output after a while and the write
// would end without the break.
TEST_F(PosixForReal, ABreakEndsAWriteThatTheCallerDoesNotTake) {
  for (int kind = 0; kind < 3; ++kind) {
    const char* where = kind == 0 ? "pipe" : kind == 1 ? "socket" : "stopped terminal";
    host_ = &FreshPlatform();
    Link link;
    if (kind < 2) {
      link = MakeLink(kind == 0 ? Bound::kOwn : Bound::kSocket, false);
    } else {
      link.caller = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
      ASSERT_GE(link.caller, 0);
      ASSERT_EQ(grantpt(link.caller), 0);
      ASSERT_EQ(unlockpt(link.caller), 0);
      link.door = open(ptsname(link.caller), O_RDWR | O_NOCTTY | O_CLOEXEC);
      ASSERT_GE(link.door, 0);
      struct termios t;
      ASSERT_EQ(tcgetattr(link.door, &t), 0);
      cfmakeraw(&t);
      ASSERT_EQ(tcsetattr(link.door, TCSANOW, &t), 0);
      ASSERT_EQ(tcflow(link.door, TCOOFF), 0);
    }
    ASSERT_GE(link.door, 0) << where;
    HostResult bound_result =
        BindStandard(*host_, StandardStream::kOutput, STDOUT_FILENO, link.door, kSystemCalls);
    ASSERT_TRUE(bound_result.ok()) << where << ": " << bound_result.reason;
    int finished[2];
    ASSERT_EQ(pipe(finished), 0);
    std::string drained;
    std::thread watchdog([&] {
      struct pollfd p = {finished[0], POLLIN, 0};
      if (poll(&p, 1, 10000) == 1) return;
      if (kind == 2) tcflow(link.door, TCOON);
      fcntl(link.caller, F_SETFL, O_NONBLOCK);
      char chunk[4096];
      struct pollfd q = {link.caller, POLLIN, 0};
      while (poll(&p, 1, 0) == 0) {
        if (poll(&q, 1, 100) == 1 && read(link.caller, chunk, sizeof chunk) <= 0) break;
      }
    });
    raise(SIGTERM);
    const std::string bytes = Pattern(1 << 20);  // more than any of them holds
    size_t done = 0;
    Swapped swapped = Swap(STDOUT_FILENO, kind == 1 ? link.door : STDOUT_FILENO);
    HostResult r = host_->Write(STDOUT_FILENO, kStreamPosition, bytes.data(), bytes.size(), &done);
    PutBack(swapped);
    ASSERT_EQ(write(finished[1], "x", 1), 1);
    watchdog.join();
    close(finished[0]);
    close(finished[1]);
    EXPECT_EQ(static_cast<int>(r.stop), static_cast<int>(Stop::kBreak)) << where;
    EXPECT_EQ(static_cast<int>(r.cause), static_cast<int>(BreakCause::kTerminate)) << where;
    EXPECT_LT(done, bytes.size()) << where;
    if (kind < 2) {
      // What the write says went is what the other end holds.
      fcntl(link.caller, F_SETFL, O_NONBLOCK);
      std::string got;
      char chunk[65536];
      for (ssize_t n; (n = read(link.caller, chunk, sizeof chunk)) > 0;) {
        got.append(chunk, static_cast<size_t>(n));
      }
      EXPECT_TRUE(got == bytes.substr(0, done))
          << where << ": " << got.size() << " bytes arrived, " << done << " reported";
    }
    host_ = &FreshPlatform();
    close(link.door);
    close(link.caller);
  }
}

TEST_F(PosixForReal, APauseEndsAtABreakAndABreakIsReportedOnce) {
  raise(SIGINT);
  HostResult r = host_->Pause(10000);
  EXPECT_EQ(static_cast<int>(r.stop), static_cast<int>(Stop::kBreak));
  EXPECT_STREQ(r.reason, "SIGINT");
  r = host_->Pause(0);
  EXPECT_TRUE(r.ok()) << r.reason;
}

TEST_F(PosixForReal, ABreakWhileHeldIsReportedWhenLetGo) {
  ASSERT_TRUE(host_->HoldBreaks(true).ok());
  raise(SIGQUIT);
  HostResult r = host_->Pause(0);  // lets the signal in, and holds it
  EXPECT_TRUE(r.ok()) << r.reason;
  r = host_->HoldBreaks(false);
  EXPECT_EQ(static_cast<int>(r.stop), static_cast<int>(Stop::kBreak));
  EXPECT_EQ(static_cast<int>(r.cause), static_cast<int>(BreakCause::kQuit));
  r = host_->HoldBreaks(false);
  EXPECT_TRUE(r.ok()) << r.reason;
}

// Made under the name after the platform looked at it and before it
// opens it: the name has come to mean something else.
const char* g_replacement = nullptr;

int OpenAfterReplacing(const char* path, int flags) {
  if (remove(path) != 0 || rename(g_replacement, path) != 0) return -1;
  return kSystemCalls.open(path, flags);
}

TEST_F(PosixForReal, AnOpenTakesOnlyTheRegularFileItLookedAt) {
  struct Case {
    const char* name;
    bool (*make)(const char* path);
    Access access;
    const char* reason;
  } cases[] = {
      {"another file", [](const char* p) { return creat(p, 0600) >= 0; }, Access::kReadWrite,
       "Replaced while it was opened"},
      {"a directory", [](const char* p) { return mkdir(p, 0700) == 0; }, Access::kReadOnly,
       "Is a directory"},
      {"a named pipe, opened for reading and writing",
       [](const char* p) { return mkfifo(p, 0600) == 0; }, Access::kReadWrite,
       "Not a regular file"},
  };
  const std::string dir = ::testing::TempDir() + "replaced-" + std::to_string(getpid());
  const std::string list = dir + "/USER.LST";
  const std::string replacement = dir + "/new";
  for (const Case& c : cases) {
    ASSERT_EQ(mkdir(dir.c_str(), 0700), 0) << c.name << ": " << strerror(errno);
    int fd = creat(list.c_str(), 0600);
    ASSERT_GE(fd, 0) << c.name;
    close(fd);
    ASSERT_TRUE(c.make(replacement.c_str())) << c.name << ": " << strerror(errno);
    g_replacement = replacement.c_str();
    PosixCalls calls = kSystemCalls;
    calls.open = OpenAfterReplacing;
    g_posix_calls = calls;
    int handle = -1;
    HostResult r = host_->Open(list.c_str(), c.access, &handle);
    g_posix_calls = kSystemCalls;
    EXPECT_EQ(r.error, kAccessDenied) << c.name;
    ASSERT_NE(r.reason, nullptr) << c.name;
    EXPECT_STREQ(r.reason, c.reason) << c.name;
    EXPECT_EQ(handle, -1) << c.name;
    EXPECT_EQ(remove(list.c_str()), 0) << c.name << ": " << strerror(errno);
    EXPECT_EQ(rmdir(dir.c_str()), 0) << c.name << ": " << strerror(errno);
  }
}

// A name too long to examine is a refusal, told by the number every other
// refusal of a path has, not a missing file.
TEST_F(PosixForReal, ALookUpOfANameTooLongReportsTheRefusal) {
  const std::string component(NAME_MAX + 1, 'a');
  const std::string deep = "/" + std::string(PATH_MAX, 'b');
  struct Case {
    const char* name;
    std::string path;
    size_t capacity;
  } cases[] = {
      {"a component longer than the system takes", "/tmp/" + component, kMaxPath},
      {"a whole name longer than the system takes", deep, kMaxPath},
      {"a name longer than the room for the one found", "/tmp/USER.LST", 8},
  };
  for (const Case& c : cases) {
    EntryKind kind = EntryKind::kFile;
    char actual[kMaxPath];
    HostResult r = host_->Lookup(c.path.c_str(), &kind, actual, c.capacity);
    EXPECT_EQ(r.error, kPathNotFound) << c.name;
    EXPECT_FALSE(r.stopped()) << c.name;
    EXPECT_STREQ(r.reason, "File name too long") << c.name;
  }
}

// A socket named by number takes the place of standard input and output;
// the terminal there, set for the caller, gets the modes it was found with
// at once (an exit would find the socket in its place). A number that is
// not an open stream socket is refused, saying which and why, and leaves
// the streams as they were.
TEST_F(PosixForReal, ASocketNamedByNumberTakesThePlaceOfTheCallersTerminal) {
  int master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  ASSERT_GE(master, 0) << strerror(errno);
  ASSERT_EQ(grantpt(master), 0);
  ASSERT_EQ(unlockpt(master), 0);
  int terminal = open(ptsname(master), O_RDWR | O_NOCTTY | O_CLOEXEC);
  ASSERT_GE(terminal, 0) << strerror(errno);
  int pair[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair), 0);
  int datagrams[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0, datagrams), 0);
  // Far above what the swaps below take, so that none of them reuses it.
  int closed = fcntl(pair[1], F_DUPFD_CLOEXEC, 900);
  ASSERT_GE(closed, 900) << strerror(errno);
  close(closed);
  struct termios found;
  ASSERT_EQ(tcgetattr(terminal, &found), 0);

  // Nothing may be printed while the test's own streams are swapped out.
  Swapped in = Swap(STDIN_FILENO, terminal);
  Swapped out = Swap(STDOUT_FILENO, terminal);
  const bool set = host_->PrepareCallerLink(TerminalUse::kKeys);
  struct termios raw;
  tcgetattr(terminal, &raw);
  // The words of a refusal are the platform's until the next one (the
  // first ends a run): taken at once.
  struct Refused {
    int fd;
    int number = 0;
    std::string reason;
  } refused[] = {{closed, 0, ""}, {master, 0, ""}, {datagrams[0], 0, ""}};
  for (Refused& f : refused) {
    HostResult r = host_->UseCallerSocket(static_cast<uint64_t>(f.fd));
    f.number = r.error;
    f.reason = r.reason != nullptr ? r.reason : "";
  }
  struct stat still;
  const bool terminal_kept = fstat(STDIN_FILENO, &still) == 0 && S_ISCHR(still.st_mode);
  HostResult taken = host_->UseCallerSocket(static_cast<uint64_t>(pair[0]));
  struct stat in_st, out_st;
  const bool in_ok = fstat(STDIN_FILENO, &in_st) == 0;
  const bool out_ok = fstat(STDOUT_FILENO, &out_st) == 0;
  struct termios after;
  tcgetattr(terminal, &after);
  PutBack(out);
  PutBack(in);

  EXPECT_TRUE(set) << "the terminal was not set for the caller";
  EXPECT_EQ(raw.c_lflag & ICANON, 0u) << "the terminal was not set for the caller";
  const std::string why[] = {
      "descriptor " + std::to_string(closed) + " is not open",
      "descriptor " + std::to_string(master) + " is not a socket",
      "descriptor " + std::to_string(datagrams[0]) + " is not a stream socket"};
  for (size_t i = 0; i < std::size(refused); ++i) {
    EXPECT_EQ(refused[i].number, kInvalidHandle) << why[i];
    EXPECT_EQ(refused[i].reason, why[i]);
  }
  EXPECT_TRUE(terminal_kept) << "a refused number changed standard input";
  EXPECT_TRUE(taken.ok()) << (taken.reason != nullptr ? taken.reason : "");
  EXPECT_TRUE(in_ok && S_ISSOCK(in_st.st_mode)) << "standard input is not the socket";
  EXPECT_TRUE(out_ok && S_ISSOCK(out_st.st_mode)) << "standard output is not the socket";
  EXPECT_EQ(after.c_lflag, found.c_lflag) << "the terminal's modes were not put back";
  EXPECT_EQ(after.c_iflag, found.c_iflag) << "the terminal's modes were not put back";
  EXPECT_EQ(after.c_oflag, found.c_oflag) << "the terminal's modes were not put back";
  for (int fd : {master, terminal, pair[0], pair[1], datagrams[0], datagrams[1]}) close(fd);
}

}  // namespace
}  // namespace nextlogon::testing
