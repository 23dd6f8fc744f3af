// The end of a call on a socket the door is handed as its only holder, as
// inetd and a board's listener do: a TCP connection on 127.0.0.1 and a
// Unix socket pair. Whatever the caller typed that the door never read, a
// closing socket answers with a reset, and a TCP reset drops what the door
// had written and the caller had not taken yet; so the caller must get the
// whole screen and then the end of the data, never a reset.
#include <arpa/inet.h>
#include <errno.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/sockios.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <string.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "testing/door_process.h"
#include "testing/example_board.h"
#include "testing/printable.h"

namespace nextlogon::testing {
namespace {

constexpr int kPatienceMs = 10000;  // longer than any wait of the door's at its end

const std::string kOffer = "\xff\xfb\x01\xff\xfb\x03";  // IAC WILL ECHO, IAC WILL SGA
const std::string kCrNul("\r\0", 2);

enum class Kind { kTcp, kUnixPair };

const char* Named(Kind kind) { return kind == Kind::kTcp ? "TCP" : "socket pair"; }

// The door on the board's end of a fresh connection, which only the door
// holds: the test is the caller.
class SocketCall {
 public:
  // `receive_buffer`: the caller's SO_RCVBUF (0: the system's), set before
  // the connection is made so that the window it offers is that small.
  SocketCall(Kind kind, const std::string& cwd, const std::vector<std::string>& env,
             int receive_buffer = 0) {
    int door_end = kind == Kind::kTcp ? ConnectTcp(receive_buffer) : MakePair();
    if (door_end < 0) return;
    int err[2];
    if (pipe2(err, O_CLOEXEC) != 0) {
      ADD_FAILURE() << "pipe2: " << strerror(errno);
      close(door_end);
      return;
    }
    std::vector<std::string> env_storage = env;
    std::vector<char*> envp;
    for (auto& e : env_storage) envp.push_back(e.data());
    envp.push_back(nullptr);
    char* argv[] = {const_cast<char*>(NEXTLOGON_BINARY), const_cast<char*>("0"), nullptr};
    pid_ = fork();
    if (pid_ == 0) {
      // Every other descriptor of the test is closed on exec: the caller's
      // end above all, or its close would be no close.
      if (dup2(door_end, 0) < 0 || dup2(door_end, 1) < 0 || dup2(err[1], 2) < 0) _exit(125);
      if (chdir(cwd.c_str()) != 0) _exit(126);
      execve(argv[0], argv, envp.data());
      _exit(127);
    }
    if (pid_ < 0) ADD_FAILURE() << "fork: " << strerror(errno);
    close(door_end);
    close(err[1]);
    err_ = err[0];
  }
  ~SocketCall() {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    for (int fd : {caller_, err_}) {
      if (fd >= 0) close(fd);
    }
  }
  SocketCall(const SocketCall&) = delete;
  SocketCall& operator=(const SocketCall&) = delete;

  // Sent as it is, in one send. A door that has gone already makes it
  // fail; what the caller then receives tells whether that mattered.
  void Send(const std::string& bytes) {
    if (caller_ >= 0) send(caller_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
  }

  // Reads until what came holds `text`; false at the end of the data or
  // when the test's patience runs out.
  bool ReadUntil(const std::string& text) {
    auto deadline = Deadline();
    while (received_.find(text) == std::string::npos) {
      if (ReadSome(deadline) <= 0) return false;
    }
    return true;
  }

  // Reads to the end of the connection: 0 when the data ended, the errno
  // of the read that failed instead (ECONNRESET), ETIMEDOUT when nothing
  // ended it within the test's patience.
  int ReadToEnd() {
    auto deadline = Deadline();
    for (;;) {
      ssize_t n = ReadSome(deadline);
      if (n == 0) return 0;
      if (n < 0) return errno;
    }
  }

  // Until the door has read all that was sent: on a socket pair the
  // sender's queue holds what the other end has not read yet; of a TCP
  // connection the system's table tells what the door's side holds unread.
  bool WaitUntilTaken() {
    auto deadline = Deadline();
    for (;;) {
      int unread = tcp_ports_[0] != 0 ? UnreadOnTheDoorsSide() : -1;
      if (tcp_ports_[0] == 0 && ioctl(caller_, SIOCOUTQ, &unread) != 0) unread = -1;
      if (unread < 0) {
        ADD_FAILURE() << "what the door has not read cannot be told";
        return false;
      }
      if (unread == 0) return true;
      if (std::chrono::steady_clock::now() > deadline) return false;
      sched_yield();
    }
  }

  // Until the door has ended or waits in the one wait it makes (ppoll).
  bool WaitUntilEndedOrWaiting() {
    const std::string syscall_file = "/proc/" + std::to_string(pid_) + "/syscall";
    auto deadline = Deadline();
    while (std::chrono::steady_clock::now() < deadline) {
      siginfo_t info{};
      if (waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
          info.si_pid == pid_) {
        return true;
      }
      // The number of the call it is blocked in, or "running".
      std::ifstream in(syscall_file);
      long number = -1;
      if (in >> number && number == SYS_ppoll) return true;
      sched_yield();
    }
    return false;
  }

  void Signal(int signal_number) { kill(pid_, signal_number); }

  // Waits for the door to end, at most `timeout_ms`, without collecting
  // it; the milliseconds it took, or -1.
  long MillisecondsToExit(int timeout_ms) {
    long ms = MillisecondsUntilEnded(pid_, timeout_ms);
    if (ms == kCannotWait) {
      ADD_FAILURE() << "pidfd_open of " << pid_ << ": " << strerror(errno);
      return -1;
    }
    return ms;
  }

  // The door's exit code, once it has ended (128 + signal when killed).
  int Wait() {
    int status = 0;
    if (waitpid(pid_, &status, 0) != pid_) return -1;
    pid_ = -1;
    char buffer[512];
    ssize_t n;
    while ((n = read(err_, buffer, sizeof buffer)) > 0) {
      console_.append(buffer, static_cast<size_t>(n));
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }

  const std::string& received() const { return received_; }
  const std::string& console() const { return console_; }

 private:
  static std::chrono::steady_clock::time_point Deadline() {
    return std::chrono::steady_clock::now() + std::chrono::milliseconds(kPatienceMs);
  }

  // One read: > 0 bytes came, 0 the end, -1 with errno.
  ssize_t ReadSome(std::chrono::steady_clock::time_point deadline) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    pollfd p = {caller_, POLLIN, 0};
    if (left.count() <= 0 || poll(&p, 1, static_cast<int>(left.count())) <= 0) {
      errno = ETIMEDOUT;
      return -1;
    }
    char buffer[4096];
    ssize_t n = recv(caller_, buffer, sizeof buffer, 0);
    if (n > 0) received_.append(buffer, static_cast<size_t>(n));
    return n;
  }

  // The line of /proc/net/tcp for the door's side: "sl local remote st
  // tx_queue:rx_queue ...", the ports in hexadecimal.
  int UnreadOnTheDoorsSide() const {
    char local[16];
    char remote[16];
    snprintf(local, sizeof local, ":%04X", tcp_ports_[0]);
    snprintf(remote, sizeof remote, ":%04X", tcp_ports_[1]);
    std::ifstream table("/proc/net/tcp");
    std::string line;
    while (std::getline(table, line)) {
      std::istringstream fields(line);
      std::string number, local_address, remote_address, state, queues;
      if (!(fields >> number >> local_address >> remote_address >> state >> queues)) continue;
      if (!local_address.ends_with(local) || !remote_address.ends_with(remote)) continue;
      size_t colon = queues.find(':');
      if (colon == std::string::npos) return -1;
      return static_cast<int>(std::stoul(queues.substr(colon + 1), nullptr, 16));
    }
    return -1;
  }

  // The caller's end is kept; the door's end is returned.
  int ConnectTcp(int receive_buffer) {
    int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    caller_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // Each send its own segment, as a caller's keys go.
    int on = 1;
    if (listener < 0 || caller_ < 0 ||
        bind(listener, reinterpret_cast<sockaddr*>(&address), size) != 0 ||
        listen(listener, 1) != 0 ||
        getsockname(listener, reinterpret_cast<sockaddr*>(&address), &size) != 0 ||
        (receive_buffer > 0 &&
         setsockopt(caller_, SOL_SOCKET, SO_RCVBUF, &receive_buffer, sizeof receive_buffer) != 0) ||
        setsockopt(caller_, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on) != 0 ||
        connect(caller_, reinterpret_cast<sockaddr*>(&address), size) != 0) {
      ADD_FAILURE() << "connecting on 127.0.0.1: " << strerror(errno);
      if (listener >= 0) close(listener);
      return -1;
    }
    int door_end = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
    if (door_end < 0) ADD_FAILURE() << "accept4: " << strerror(errno);
    close(listener);
    sockaddr_in caller_address{};
    size = sizeof caller_address;
    if (getsockname(caller_, reinterpret_cast<sockaddr*>(&caller_address), &size) != 0) {
      ADD_FAILURE() << "getsockname: " << strerror(errno);
    }
    tcp_ports_[0] = ntohs(address.sin_port);
    tcp_ports_[1] = ntohs(caller_address.sin_port);
    // Room for the whole screen on the door's side, so that what the
    // caller does not take yet waits there, not in the door's writes.
    int room = 1 << 20;
    if (door_end >= 0 && setsockopt(door_end, SOL_SOCKET, SO_SNDBUF, &room, sizeof room) != 0) {
      ADD_FAILURE() << "SO_SNDBUF: " << strerror(errno);
    }
    return door_end;
  }

  int MakePair() {
    int ends[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) {
      ADD_FAILURE() << "socketpair: " << strerror(errno);
      return -1;
    }
    caller_ = ends[0];
    return ends[1];
  }

  unsigned tcp_ports_[2] = {0, 0};  // the door's and the caller's, of a TCP connection
  int caller_ = -1;
  int err_ = -1;
  pid_t pid_ = -1;
  std::string received_;
  std::string console_;
};

// How much of a long screen came, and where it first differs.
std::string WhereTheyPart(const std::string& got, const std::string& expected) {
  size_t same = 0;
  while (same < got.size() && same < expected.size() && got[same] == expected[same]) ++same;
  return std::to_string(got.size()) + " of " + std::to_string(expected.size()) +
         " bytes came, the first " + std::to_string(same) + " as expected; then " +
         Printable(got.substr(same, 40)) + " for " + Printable(expected.substr(same, 40));
}

const char* EndNamed(int end) { return end == 0 ? "the end of the data" : strerror(end); }

// A caller whose side takes little at a time (a small receive buffer: a
// modem's relay, a slow link), on a board whose screen is far more than
// that: most of the screen still waits on the door's side when the door
// reads the reply, and the caller's side has acknowledged none of it.
class SocketEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    // Twenty menus with descriptions of CP437 shading, three bytes each in
    // UTF-8: some 16 KB.
    for (int i = 1; i <= 20; ++i) {
      menus_.push_back({std::string(255, '\xb1'), "MENU" + std::to_string(i)});
    }
    // What the caller must receive, as a run on pipes writes it.
    board_.WriteBoard({{"JOHN SMITH", "MAIN"}}, menus_);
    DoorOptions piped = CallerOptions(board_, kUtf8);
    piped.input = "2\r";
    const ProcessResult reference = RunDoorProcess(piped);
    ASSERT_EQ(reference.exit_code, 0) << reference.err;
    const std::string prompt = "John Smith : ";
    const size_t at = reference.out.find(prompt);
    ASSERT_NE(at, std::string::npos) << Printable(reference.out);
    prompt_end_ = at + prompt.size();
    ASSERT_GT(reference.out.size(), 15000u);
    piped_ = reference.out;
  }

  // The whole of what the caller must receive: the door echoes on its own
  // TCP connection, after its offers; a socket pair's relay echoes.
  std::string Expected(Kind kind) const {
    if (kind == Kind::kUnixPair) return piped_;
    return kOffer + piped_.substr(0, prompt_end_) + "2" + kCrNul + piped_.substr(prompt_end_);
  }

  // A fresh call on a fresh board, with the caller's small receive buffer.
  std::unique_ptr<SocketCall> Call(Kind kind, const std::vector<std::string>& env_extra) {
    board_.WriteBoard({{"JOHN SMITH", "MAIN"}}, menus_);
    std::vector<std::string> settings = kUtf8;
    settings.insert(settings.end(), env_extra.begin(), env_extra.end());
    return std::make_unique<SocketCall>(kind, board_.dir(), CallerOptions(board_, settings).env,
                                        2048);
  }

  // A call whose caller has typed the reply and 300 bytes more and read
  // nothing, once the door has stored the choice and ended or waits.
  std::unique_ptr<SocketCall> StoredWithNothingRead(Kind kind,
                                                    const std::vector<std::string>& env_extra) {
    std::unique_ptr<SocketCall> call = Call(kind, env_extra);
    // Beyond the door's reads of the reply (128 bytes each).
    const std::string typed_on(300, 'x');
    call->Send((kind == Kind::kTcp ? "2" + kCrNul : std::string("2\r")) + typed_on);
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kPatienceMs);
    while (board_.StartMenu() != "MENU2" && std::chrono::steady_clock::now() < deadline) {
      sched_yield();
    }
    if (board_.StartMenu() != "MENU2") {
      ADD_FAILURE() << "the door never stored the choice";
      return nullptr;
    }
    if (!call->WaitUntilEndedOrWaiting()) {
      ADD_FAILURE() << "the door neither ended nor waited";
      return nullptr;
    }
    return call;
  }

  const std::vector<std::string> kUtf8 = {"NEXTLOGON_CHARSET=utf-8"};
  ScratchBoard board_;
  Menus menus_;
  std::string piped_;
  size_t prompt_end_ = 0;
};

// Keys after the Enter, which the door never reads, typed while the screen
// is still on its way: sent once the door has read the reply, while it
// shows the confirmation and stores the choice. On TCP nothing the door
// wrote can be acknowledged before the caller reads, so the keys always
// come while the door is there; on a socket pair a door that does not
// wait may be gone before them, so each row is called a few times.
TEST_F(SocketEnd, KeysAfterTheEnterLeaveTheScreenWholeAndTheEndOrderly) {
  const std::string kIac = "\xff";
  const struct Case {
    const char* name;
    Kind kind;
    std::string reply;
    std::string after;
  } cases[] = {
      {"a second Enter", Kind::kTcp, "2" + kCrNul, kCrNul},
      {"the LF of a CR LF, late", Kind::kTcp, "2\r", "\n"},
      {"a key", Kind::kTcp, "2" + kCrNul, "x"},
      {"the client's late answers to the offers", Kind::kTcp, "2" + kCrNul,
       kIac + "\xfd\x01" + kIac + "\xfd\x03"},  // DO ECHO, DO SGA
      {"IAC WONT ECHO", Kind::kTcp, "2" + kCrNul, kIac + "\xfc\x01"},
      {"a second Enter", Kind::kUnixPair, "2\r", "\r"},
      {"the LF of a CR LF, late", Kind::kUnixPair, "2\r", "\n"},
      {"a key", Kind::kUnixPair, "2\r", "x"},
  };
  constexpr int kCalls = 3;
  for (const Case& c : cases) {
    for (int call_number = 1; call_number <= kCalls; ++call_number) {
      SCOPED_TRACE(std::string(Named(c.kind)) + ", " + c.name + ", call " +
                   std::to_string(call_number));
      std::unique_ptr<SocketCall> call = Call(c.kind, {});
      // The door waits for the reply once the whole screen is written.
      ASSERT_TRUE(call->WaitUntilEndedOrWaiting());
      call->Send(c.reply);
      ASSERT_TRUE(call->WaitUntilTaken());
      call->Send(c.after);
      int end = call->ReadToEnd();
      EXPECT_EQ(call->Wait(), 0) << call->console();
      EXPECT_TRUE(call->received() == Expected(c.kind))
          << WhereTheyPart(call->received(), Expected(c.kind));
      EXPECT_EQ(end, 0) << EndNamed(end);
      EXPECT_EQ(board_.StartMenu(), "MENU2");
      if (HasFailure()) return;  // one call shows it; the rest would repeat it
    }
  }
}

// A caller who typed well ahead, more than the door reads with the reply,
// begins to read only once the door is at its end.
TEST_F(SocketEnd, ACallerWhoReadsOnlyOnceTheChoiceIsStoredGetsTheWholeScreen) {
  for (Kind kind : {Kind::kTcp, Kind::kUnixPair}) {
    SCOPED_TRACE(Named(kind));
    std::unique_ptr<SocketCall> call = StoredWithNothingRead(kind, {});
    ASSERT_NE(call, nullptr);
    int end = call->ReadToEnd();
    EXPECT_EQ(call->Wait(), 0) << call->console();
    EXPECT_TRUE(call->received() == Expected(kind))
        << WhereTheyPart(call->received(), Expected(kind));
    EXPECT_EQ(end, 0) << EndNamed(end);
  }
}

// A caller who takes nothing more holds the door's end no longer than its
// idle limit (here shorter than the end's own 3 s), and a signal ends the
// wait at once; the choice stays stored. What the caller had typed is
// dropped all the same, so that the screen still reaches a caller who
// reads later, and ends as a connection ends.
TEST_F(SocketEnd, ACallerWhoTakesNothingHoldsTheEndNoLongerThanTheIdleLimitOrASignal) {
  const struct Case {
    const char* name;
    std::vector<std::string> env;
    int signal_number;  // sent once the door waits at its end; 0: none
    long at_least_ms;
    long at_most_ms;
  } cases[] = {
      {"the idle limit", {"NEXTLOGON_IDLE=1"}, 0, 500, 2500},
      {"SIGTERM", {}, SIGTERM, 0, 500},
  };
  for (const Case& c : cases) {
    for (Kind kind : {Kind::kTcp, Kind::kUnixPair}) {
      SCOPED_TRACE(std::string(Named(kind)) + ", " + c.name);
      std::unique_ptr<SocketCall> call = StoredWithNothingRead(kind, c.env);
      ASSERT_NE(call, nullptr);
      if (c.signal_number != 0) call->Signal(c.signal_number);
      long ms = call->MillisecondsToExit(kPatienceMs);
      EXPECT_GE(ms, c.at_least_ms);
      EXPECT_LE(ms, c.at_most_ms);
      EXPECT_EQ(call->Wait(), 0) << call->console();
      int end = call->ReadToEnd();
      EXPECT_TRUE(call->received() == Expected(kind))
          << WhereTheyPart(call->received(), Expected(kind));
      EXPECT_EQ(end, 0) << EndNamed(end);
    }
  }
}

}  // namespace
}  // namespace nextlogon::testing
