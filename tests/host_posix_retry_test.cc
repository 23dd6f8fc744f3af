// The POSIX platform's retry loops. The system's answers are scripted
// through the platform's table of calls: a call cut short by a signal, a
// descriptor not ready yet, a write that takes part of its bytes, a write
// that makes no progress, a failure that stays. Each case states the calls
// made, in order, and what the platform reports.
#include <errno.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <string.h>
#include <sys/time.h>
#include <unistd.h>

#include <ostream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "host/host.h"
#include "host/posix_calls.h"

namespace nextlogon::testing {
namespace {

// One answer of the scripted system: the call it answers and what that
// returns, a count or -1 with `error`. An answer that stays answers every
// later call too.
struct Answer {
  std::string call;
  long result;
  int error = 0;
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

std::vector<Answer> ParseAnswers(const char* text) {
  std::vector<Answer> answers;
  std::istringstream words(text);
  std::string word;
  while (words >> word) {
    Answer a{word.substr(0, word.find('=')), 0};
    std::string result = word.substr(word.find('=') + 1);
    a.stays = result.ends_with('*');
    if (a.stays) result.pop_back();
    if (result[0] == '-') {
      a.result = -1;
      a.error = ErrnoNamed(result.substr(1));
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
};

Script* g_script = nullptr;

// What the reads give, in order.
const char kSource[] = "abcdefghijklmnopqrstuvwxyz";

std::string Answered(long result, int error) {
  return result < 0 ? std::string("-") + strerrorname_np(error) : std::to_string(result);
}

// The next answer, when it is one for `call`; a call the script does not
// expect fails with ENOSYS, so that no loop runs on and the trace shows it.
long Take(const char* call, const std::string& given, int* error) {
  Script& s = *g_script;
  bool scripted = s.next < s.answers.size() && s.answers[s.next].call == call;
  Answer a{call, -1, ENOSYS};
  if (scripted) {
    a = s.answers[s.next];
    if (!a.stays) ++s.next;
  }
  s.trace += std::string(s.trace.empty() ? "" : " ") + call + "(" + given +
             ")=" + (scripted ? Answered(a.result, a.error) : "unscripted");
  *error = a.error;
  return a.result;
}

ssize_t Finish(long result, int error) {
  if (result < 0) errno = error;
  return static_cast<ssize_t>(result);
}

ssize_t ScriptedRead(int, void* buffer, size_t size) {
  int error = 0;
  long n = Take("read", std::to_string(size), &error);
  if (n > 0) {
    memcpy(buffer, kSource + g_script->given, static_cast<size_t>(n));
    g_script->given += static_cast<size_t>(n);
  }
  return Finish(n, error);
}

ssize_t ScriptedPread(int, void* buffer, size_t size, off_t offset) {
  int error = 0;
  long n = Take("pread", std::to_string(size) + "@" + std::to_string(offset), &error);
  if (n > 0) {
    memcpy(buffer, kSource + g_script->given, static_cast<size_t>(n));
    g_script->given += static_cast<size_t>(n);
  }
  return Finish(n, error);
}

ssize_t ScriptedWrite(int, const void* buffer, size_t size) {
  int error = 0;
  long n = Take("write", std::to_string(size), &error);
  if (n > 0) g_script->taken.append(static_cast<const char*>(buffer), static_cast<size_t>(n));
  return Finish(n, error);
}

ssize_t ScriptedPwrite(int, const void* buffer, size_t size, off_t offset) {
  int error = 0;
  long n = Take("pwrite", std::to_string(size) + "@" + std::to_string(offset), &error);
  if (n > 0) g_script->taken.append(static_cast<const char*>(buffer), static_cast<size_t>(n));
  return Finish(n, error);
}

int ScriptedPoll(struct pollfd* fds, nfds_t, int timeout_ms) {
  int error = 0;
  std::string given = fds[0].events == POLLOUT ? "out" : "in";
  if (timeout_ms >= 0) given += ",limited";
  long n = Take("poll", given, &error);
  if (n > 0) fds[0].revents = fds[0].events;
  return static_cast<int>(Finish(n, error));
}

int ScriptedFdatasync(int) {
  int error = 0;
  long n = Take("fdatasync", "", &error);
  return static_cast<int>(Finish(n, error));
}

// A scripted success opens the file for real: the platform examines it.
int ScriptedOpen(const char* path, int flags) {
  int error = 0;
  long n = Take("open", "", &error);
  return n < 0 ? static_cast<int>(Finish(n, error)) : kSystemCalls.open(path, flags);
}

constexpr PosixCalls kScripted = {ScriptedRead, ScriptedWrite,     ScriptedPread, ScriptedPwrite,
                                  ScriptedPoll, ScriptedFdatasync, ScriptedOpen};

enum class Action { kWrite, kWriteAt, kRead, kReadAt, kReadWaiting, kSync, kOpen };

constexpr int kFile = 7;  // a descriptor that is not one of the caller's streams
constexpr uint64_t kAt = 100;
const char kBytes[] = "0123456789";

struct RetryCase {
  const char* name;
  Action action;
  int fd;
  // What the system answers, in order: "write=4 write=-EINTR poll=1"; an
  // answer ending in "*" stays.
  const char* answers;
  int number;
  const char* reason;  // nullptr: none expected
  size_t done;
  const char* trace;
};

void PrintTo(const RetryCase& c, std::ostream* os) { *os << c.name; }

const int kNoSpace = 101, kHardware = 162;
// Not an error number: the row expects the caller's link to have gone.
const int kHungUp = -2;

const RetryCase kCases[] = {
    // Writing a stream.
    {"APartWrittenIsContinuedWithTheRest", Action::kWrite, kFile, "write=4 write=6", 0, nullptr, 10,
     "write(10)=4 write(6)=6"},
    {"InterruptedBeforeAnyByteIsTriedAgain", Action::kWrite, kFile, "write=-EINTR write=10", 0,
     nullptr, 10, "write(10)=-EINTR write(10)=10"},
    {"InterruptedAfterAPartGoesOnWithTheRest", Action::kWrite, kFile,
     "write=3 write=-EINTR write=7", 0, nullptr, 10, "write(10)=3 write(7)=-EINTR write(7)=7"},
    {"NotReadyWaitsForRoomThenWrites", Action::kWrite, kFile, "write=-EAGAIN poll=1 write=10", 0,
     nullptr, 10, "write(10)=-EAGAIN poll(out)=1 write(10)=10"},
    {"AWaitInterruptedWaitsAgain", Action::kWrite, kFile,
     "write=-EAGAIN poll=-EINTR poll=1 write=10", 0, nullptr, 10,
     "write(10)=-EAGAIN poll(out)=-EINTR poll(out)=1 write(10)=10"},
    {"NoProgressIsAShortWrite", Action::kWrite, kFile, "write=4 write=0", kNoSpace, "short write",
     4, "write(10)=4 write(6)=0"},
    {"AFullDiskAfterAPartTellsThePart", Action::kWrite, kFile, "write=4 write=-ENOSPC", kNoSpace,
     "No space left on device", 4, "write(10)=4 write(6)=-ENOSPC"},
    {"AFailureThatStaysIsReportedNotRetried", Action::kWrite, kFile, "write=-EIO*", kHardware,
     "Input/output error", 0, "write(10)=-EIO"},
    {"NotReadyAndTheWaitFailsIsAFailure", Action::kWrite, kFile, "write=-EAGAIN poll=-EINVAL",
     kHardware, "Resource temporarily unavailable", 0, "write(10)=-EAGAIN poll(out)=-EINVAL"},
    {"AReaderGoneFromTheCallersOutputIsAHangUp", Action::kWrite, STDOUT_FILENO,
     "write=5 write=-EPIPE", kHungUp, "Broken pipe", 5, "write(10)=5 write(5)=-EPIPE"},
    {"AReaderGoneFromAnotherStreamIsAFailure", Action::kWrite, kFile, "write=-EPIPE", 160,
     "Broken pipe", 0, "write(10)=-EPIPE"},
    // Writing at a position.
    {"APartWrittenAtAPositionGoesOnAfterIt", Action::kWriteAt, kFile, "pwrite=4 pwrite=6", 0,
     nullptr, 10, "pwrite(10@100)=4 pwrite(6@104)=6"},
    {"InterruptedAtAPositionTriesTheSamePosition", Action::kWriteAt, kFile,
     "pwrite=3 pwrite=-EINTR pwrite=7", 0, nullptr, 10,
     "pwrite(10@100)=3 pwrite(7@103)=-EINTR pwrite(7@103)=7"},
    {"NoProgressAtAPositionIsAShortWrite", Action::kWriteAt, kFile, "pwrite=0", kNoSpace,
     "short write", 0, "pwrite(10@100)=0"},
    {"AFullDiskThatStaysIsReportedOnce", Action::kWriteAt, kFile, "pwrite=-ENOSPC*", kNoSpace,
     "No space left on device", 0, "pwrite(10@100)=-ENOSPC"},
    // Reading a stream.
    {"AnInterruptedReadIsTriedAgain", Action::kRead, kFile, "read=-EINTR read=6", 0, nullptr, 6,
     "read(10)=-EINTR read(10)=6"},
    {"NoDataYetWaitsForIt", Action::kRead, kFile, "read=-EAGAIN poll=1 read=6", 0, nullptr, 6,
     "read(10)=-EAGAIN poll(in)=1 read(10)=6"},
    {"TheEndOfTheDataIsNoFailure", Action::kRead, kFile, "read=0", 0, nullptr, 0, "read(10)=0"},
    {"AFailedReadIsReported", Action::kRead, kFile, "read=-EIO", kHardware, "Input/output error", 0,
     "read(10)=-EIO"},
    {"AResetCallersInputIsAHangUp", Action::kRead, STDIN_FILENO, "read=-ECONNRESET", kHungUp,
     "Connection reset by peer", 0, "read(10)=-ECONNRESET"},
    // Waiting for the caller, with an idle limit.
    {"AnInterruptedWaitForTheCallerWaitsAgain", Action::kReadWaiting, STDIN_FILENO,
     "poll=-EINTR poll=1 read=6", 0, nullptr, 6,
     "poll(in,limited)=-EINTR poll(in,limited)=1 read(10)=6"},
    {"AFailedWaitForTheCallerIsReported", Action::kReadWaiting, STDIN_FILENO, "poll=-EBADF", 103,
     "Bad file descriptor", 0, "poll(in,limited)=-EBADF"},
    // Reading at a position.
    {"AnInterruptedReadAtAPositionIsTriedAgain", Action::kReadAt, kFile, "pread=-EINTR pread=6", 0,
     nullptr, 6, "pread(10@100)=-EINTR pread(10@100)=6"},
    {"AFailedReadAtAPositionIsReported", Action::kReadAt, kFile, "pread=-EIO", kHardware,
     "Input/output error", 0, "pread(10@100)=-EIO"},
    // Syncing.
    {"ASyncCutShortBySignalsIsMadeAgain", Action::kSync, kFile,
     "fdatasync=-EINTR fdatasync=-EINTR fdatasync=0", 0, nullptr, 0,
     "fdatasync()=-EINTR fdatasync()=-EINTR fdatasync()=0"},
    {"AFailedSyncIsReportedNotRetried", Action::kSync, kFile, "fdatasync=-EIO*", kHardware,
     "Input/output error", 0, "fdatasync()=-EIO"},
    // Opening.
    {"AnInterruptedOpenIsTriedAgain", Action::kOpen, kFile, "open=-EINTR open=0", 0, nullptr, 0,
     "open()=-EINTR open()=0"},
    {"AFailedOpenThatStaysIsReportedOnce", Action::kOpen, kFile, "open=-EACCES*", 5,
     "Permission denied", 0, "open()=-EACCES"},
};

class PosixRetry : public ::testing::TestWithParam<RetryCase> {
 protected:
  static void SetUpTestSuite() {
    // The platform sets up the caller's terminal on standard input: let it
    // find none, so that the test's own terminal is left as it is.
    int kept = dup(STDIN_FILENO);
    int none = open("/dev/null", O_RDONLY);
    dup2(none, STDIN_FILENO);
    host_ = &PlatformHost();
    dup2(kept, STDIN_FILENO);
    close(none);
    close(kept);
  }
  void TearDown() override {
    g_posix_calls = kSystemCalls;
    g_script = nullptr;
    host_->SetIdleLimit(0);
  }
  static Host* host_;
};

Host* PosixRetry::host_ = nullptr;

TEST_P(PosixRetry, TheLoopRetriesWhatItMustAndReportsTheRest) {
  const RetryCase& c = GetParam();
  Script script;
  script.answers = ParseAnswers(c.answers);
  g_script = &script;
  g_posix_calls = kScripted;
  char buffer[10] = {};
  size_t done = 0;
  HostResult r;
  switch (c.action) {
    case Action::kWrite:
      r = host_->Write(c.fd, kStreamPosition, kBytes, 10, &done);
      break;
    case Action::kWriteAt:
      r = host_->Write(c.fd, kAt, kBytes, 10, &done);
      break;
    case Action::kReadWaiting:
      host_->SetIdleLimit(60);
      [[fallthrough]];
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
      EXPECT_EQ(handle >= 0, r.ok());
      if (handle >= 0) close(handle);
      unlink(file.c_str());
      break;
    }
  }
  EXPECT_EQ(script.trace, c.trace);
  if (c.number == kHungUp) {
    EXPECT_EQ(r.stop, Stop::kHangUp);
    EXPECT_EQ(r.number, 0);
  } else {
    EXPECT_EQ(r.number, c.number);
  }
  if (c.reason == nullptr) {
    EXPECT_EQ(r.reason, nullptr) << r.reason;
  } else {
    ASSERT_NE(r.reason, nullptr);
    EXPECT_STREQ(r.reason, c.reason);
  }
  EXPECT_EQ(done, c.done);
  bool writes = c.action == Action::kWrite || c.action == Action::kWriteAt;
  // Each byte goes once, in order; what a read gives arrives whole.
  EXPECT_EQ(script.taken, writes ? std::string(kBytes, c.done) : "");
  if (!writes) {
    EXPECT_EQ(std::string(buffer, done), std::string(kSource, c.done));
  }
}

INSTANTIATE_TEST_SUITE_P(Scripted, PosixRetry, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<RetryCase>& param) {
                           return std::string(param.param.name);
                         });

// The same loops on the real system: a pipe that is full again and again.
class PosixRetryForReal : public PosixRetry {};

// Reads the pipe to its end, a little at a time.
std::thread Drain(int fd, std::string* got) {
  return std::thread([fd, got] {
    // The timer's ticks are for the writer.
    sigset_t alarm;
    sigemptyset(&alarm);
    sigaddset(&alarm, SIGALRM);
    pthread_sigmask(SIG_BLOCK, &alarm, nullptr);
    char chunk[4096];
    for (;;) {
      ssize_t n = read(fd, chunk, sizeof chunk);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return;
      got->append(chunk, static_cast<size_t>(n));
    }
  });
}

std::string Pattern(size_t size) {
  std::string s(size, '\0');
  for (size_t i = 0; i < size; ++i) s[i] = static_cast<char>('a' + (i * 7 + i / 4096) % 26);
  return s;
}

// Writes 4 MiB into a pipe that a thread drains a little at a time; the
// reader must get each byte once, in order.
void WriteThroughADrainedPipe(Host& host, bool non_blocking, bool ticking) {
  int ends[2];
  ASSERT_EQ(pipe(ends), 0);
  if (non_blocking) {
    ASSERT_EQ(fcntl(ends[1], F_SETFL, O_NONBLOCK), 0);
  }
  // The platform's own timer handler does nothing and does not restart
  // calls: every tick cuts a blocked write short.
  struct itimerval tick = {{0, 500}, {0, 500}};
  if (ticking) {
    ASSERT_EQ(setitimer(ITIMER_REAL, &tick, nullptr), 0);
  }
  const std::string bytes = Pattern(4 << 20);
  std::string got;
  std::thread drain = Drain(ends[0], &got);
  size_t done = 0;
  HostResult r = host.Write(ends[1], kStreamPosition, bytes.data(), bytes.size(), &done);
  struct itimerval off = {};
  setitimer(ITIMER_REAL, &off, nullptr);
  close(ends[1]);
  drain.join();
  close(ends[0]);
  EXPECT_TRUE(r.ok()) << r.reason;
  EXPECT_EQ(done, bytes.size());
  EXPECT_TRUE(got == bytes) << "the reader got " << got.size() << " bytes, not the ones written";
}

TEST_F(PosixRetryForReal, ANonBlockingPipeThatFillsUpTakesTheWholeWriteOnce) {
  WriteThroughADrainedPipe(*host_, true, false);
}

TEST_F(PosixRetryForReal, AWriteInterruptedByATimerAgainAndAgainArrivesWholeOnce) {
  WriteThroughADrainedPipe(*host_, false, true);
}

}  // namespace
}  // namespace nextlogon::testing
