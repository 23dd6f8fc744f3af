// A board that hands the door the caller's TCP connection itself: the door
// is the telnet end of it, on a real connection on 127.0.0.1, and on ::1
// where the machine has IPv6.
#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <string>
#include <vector>

#include "testing/door_process.h"
#include "testing/example_screen.h"
#include "testing/printable.h"

namespace nextlogon::testing {
namespace {

const std::string kOffer = "\xff\xfb\x01\xff\xfb\x03";  // IAC WILL ECHO, IAC WILL SGA
const std::string kPrompt = "Enter Selection (1 to 2), John Smith : ";

// The loopback address of `family`, on a port the system picks.
sockaddr_storage Loopback(int family) {
  sockaddr_storage address{};
  if (family == AF_INET6) {
    auto* six = reinterpret_cast<sockaddr_in6*>(&address);
    six->sin6_family = AF_INET6;
    six->sin6_addr = in6addr_loopback;
  } else {
    auto* four = reinterpret_cast<sockaddr_in*>(&address);
    four->sin_family = AF_INET;
    four->sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  }
  return address;
}

socklen_t SizeOf(int family) {
  return family == AF_INET6 ? sizeof(sockaddr_in6) : sizeof(sockaddr_in);
}

// Why this machine cannot listen on ::1; "" when it can.
std::string WhyNoIpv6() {
  int s = socket(AF_INET6, SOCK_STREAM, 0);
  if (s < 0) return std::string("no IPv6 sockets: ") + std::strerror(errno);
  sockaddr_storage address = Loopback(AF_INET6);
  std::string why;
  if (bind(s, reinterpret_cast<sockaddr*>(&address), SizeOf(AF_INET6)) != 0) {
    why = std::string("cannot bind ::1: ") + std::strerror(errno);
  }
  close(s);
  return why;
}

// A door on the server's end of a fresh connection; the test is the client.
class TcpCall {
 public:
  TcpCall(const std::string& cwd, const std::vector<std::string>& env, int family = AF_INET) {
    int listener = socket(family, SOCK_STREAM, 0);
    sockaddr_storage address = Loopback(family);
    socklen_t size = SizeOf(family);
    EXPECT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), size), 0);
    EXPECT_EQ(listen(listener, 1), 0);
    EXPECT_EQ(getsockname(listener, reinterpret_cast<sockaddr*>(&address), &size), 0);
    client_ = socket(family, SOCK_STREAM, 0);
    EXPECT_EQ(connect(client_, reinterpret_cast<sockaddr*>(&address), size), 0);
    int server = accept(listener, nullptr, nullptr);
    close(listener);
    int err[2];
    EXPECT_EQ(pipe(err), 0);
    pid_ = fork();
    if (pid_ == 0) {
      // The door must not hold the client's end: its close would then be
      // no close.
      close(client_);
      dup2(server, 0);
      dup2(server, 1);
      dup2(err[1], 2);
      if (chdir(cwd.c_str()) != 0) _exit(126);
      std::vector<std::string> env_storage = env;
      std::vector<char*> envp;
      for (auto& e : env_storage) envp.push_back(e.data());
      envp.push_back(nullptr);
      char* argv[] = {const_cast<char*>(NEXTLOGON_BINARY), const_cast<char*>("0"), nullptr};
      execve(argv[0], argv, envp.data());
      _exit(127);
    }
    // Kept, to see what the door has not read yet; closed before the end
    // is waited for.
    server_ = server;
    close(err[1]);
    err_ = err[0];
  }
  ~TcpCall() {
    if (server_ >= 0) close(server_);
    if (client_ >= 0) close(client_);
    if (err_ >= 0) close(err_);
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
  }

  // Ends the connection with a reset rather than a FIN, as a client that
  // crashed or a router that dropped it does.
  void Reset() {
    linger hard = {1, 0};
    ASSERT_EQ(setsockopt(client_, SOL_SOCKET, SO_LINGER, &hard, sizeof hard), 0);
    close(client_);
    client_ = -1;
  }

  // Closes the client's end as a client that quits does: a FIN, and a
  // reset for whatever the door sends after it.
  void Close() {
    close(client_);
    client_ = -1;
  }

  void Send(const std::string& bytes) {
    ASSERT_EQ(write(client_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }
  // Reads until what came holds `text`, or the connection ends, or the
  // test's patience (10 s) runs out.
  bool WaitFor(const std::string& text) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (received_.find(text) == std::string::npos) {
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0) return false;
      pollfd p = {client_, POLLIN, 0};
      if (poll(&p, 1, static_cast<int>(left.count())) <= 0) return false;
      char buffer[512];
      ssize_t n = read(client_, buffer, sizeof buffer);
      if (n <= 0) return false;
      received_.append(buffer, static_cast<size_t>(n));
    }
    return true;
  }
  // Reads what comes until `deadline`; false once the connection has ended
  // (which the client sees only after LeaveTheConnectionToTheDoor).
  bool ReadUntil(std::chrono::steady_clock::time_point deadline) {
    for (;;) {
      // Rounded up: a wait never ends short of the deadline.
      auto left =
          std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      pollfd p = {client_, POLLIN, 0};
      int ready = poll(&p, 1, left.count() > 0 ? static_cast<int>(left.count()) : 0);
      if (ready < 0) return false;
      if (ready == 0) return true;
      char buffer[512];
      ssize_t n = read(client_, buffer, sizeof buffer);
      if (n <= 0) return false;  // the end, or a reset
      received_.append(buffer, static_cast<size_t>(n));
    }
  }
  // Sends as a client that does not know yet whether the door has gone.
  void SendIfOpen(const std::string& bytes) {
    (void)send(client_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
  }
  // The test lets go of the door's end: the door's exit ends the connection.
  void LeaveTheConnectionToTheDoor() {
    if (server_ >= 0) close(server_);
    server_ = -1;
  }
  // Until the door has read all that was sent: nothing is left queued on
  // its end.
  bool WaitUntilTaken() {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    for (;;) {
      int queued = 0;
      if (ioctl(server_, FIONREAD, &queued) != 0) return false;
      if (queued == 0) return true;
      if (std::chrono::steady_clock::now() > deadline) return false;
      sched_yield();
    }
  }
  // Reads to the end of the connection and waits for the door.
  int Finish() {
    if (server_ >= 0) close(server_);
    server_ = -1;
    if (client_ >= 0) WaitFor(std::string(1, '\x01') + "never");
    int status = 0;
    waitpid(pid_, &status, 0);
    pid_ = -1;
    char buffer[512];
    ssize_t n;
    while ((n = read(err_, buffer, sizeof buffer)) > 0)
      console_.append(buffer, static_cast<size_t>(n));
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }
  const std::string& received() const { return received_; }
  const std::string& console() const { return console_; }

 private:
  int client_ = -1;
  int server_ = -1;
  int err_ = -1;
  pid_t pid_ = -1;
  std::string received_;
  std::string console_;
};

class Tcp : public ::testing::Test {
 protected:
  void SetUp() override {
    board_.WriteBoard({{"JOHN SMITH", "MAIN"}}, kExampleMenus);
    before_ = board_.Read("USER.LST");
  }
  ScratchBoard board_;
  std::string before_;
};

// A caller on IPv6 is a telnet caller as much as one on IPv4.
TEST_F(Tcp, OnItsOwnConnectionTheDoorSpeaksTelnet) {
  const struct {
    const char* name;
    int family;
  } rows[] = {{"127.0.0.1", AF_INET}, {"::1", AF_INET6}};
  std::string not_run;
  for (const auto& row : rows) {
    if (row.family == AF_INET6) {
      std::string why = WhyNoIpv6();
      if (!why.empty()) {
        not_run = std::string(row.name) + ": " + why;
        continue;
      }
    }
    board_.Write("USER.LST", before_);
    TcpCall call(board_.dir(), {"PATH=/usr/bin:/bin", "NEXTLOGON_PAUSE_MS=0"}, row.family);
    ASSERT_TRUE(call.WaitFor(kPrompt)) << row.name << ": " << Printable(call.received());
    EXPECT_EQ(call.received().rfind(kOffer, 0), 0u)
        << row.name << ": " << Printable(call.received());
    // A client that agrees, sends its window size, and types 2 and Enter.
    call.Send("\xff\xfd\x01\xff\xfd\x03\xff\xfa\x1f" + std::string("\x00\x50\x00\x18", 4) +
              "\xff\xf0" + std::string("2\r\0", 3));
    EXPECT_EQ(call.Finish(), 0) << row.name << ": " << call.console();
    const std::string expected =
        kOffer + ExamplePlainScreen() + "2" + std::string("\r\0", 2) + ExamplePlainConfirmation();
    EXPECT_EQ(Printable(call.received()), Printable(expected)) << row.name;
    EXPECT_EQ(board_.StartMenu(), "FILES") << row.name;
  }
  if (!not_run.empty()) GTEST_SKIP() << not_run;
}

TEST_F(Tcp, TheSettingTurnsItOffAndTheCallersBreakEndsTheCall) {
  {
    TcpCall call(board_.dir(),
                 {"PATH=/usr/bin:/bin", "NEXTLOGON_PAUSE_MS=0", "NEXTLOGON_TELNET=0"});
    ASSERT_TRUE(call.WaitFor(kPrompt)) << Printable(call.received());
    EXPECT_EQ(call.received().find('\xff'), std::string::npos) << Printable(call.received());
    call.Send("2\r");
    EXPECT_EQ(call.Finish(), 0) << call.console();
  }
  {
    TcpCall call(board_.dir(), {"PATH=/usr/bin:/bin", "NEXTLOGON_PAUSE_MS=0"});
    ASSERT_TRUE(call.WaitFor(kPrompt)) << Printable(call.received());
    call.Send("1\xff\xf4");  // IAC IP
    EXPECT_EQ(call.Finish(), 255) << call.console();
    EXPECT_NE(call.console().find("nextlogon: ^C: a keyboard break ended the call"),
              std::string::npos)
        << call.console();
    EXPECT_EQ(board_.StartMenu(), "FILES") << "the first call's choice stays";
  }
}

// A client that offers an option at the prompt and quits: the door's
// refusal goes into a connection the client's side then resets, and those
// bytes are never acknowledged. The hang-up ends the call at once, not when
// the end of a run has waited its seconds for them.
TEST_F(Tcp, AClientThatQuitsAtThePromptEndsTheCallAtOnce) {
  TcpCall call(board_.dir(), {"PATH=/usr/bin:/bin", "NEXTLOGON_PAUSE_MS=0"});
  ASSERT_TRUE(call.WaitFor(kPrompt)) << Printable(call.received());
  call.Send("\xff\xfb\x1f");  // IAC WILL NAWS
  call.Close();
  auto quit = std::chrono::steady_clock::now();
  EXPECT_EQ(call.Finish(), 255) << call.console();
  auto ms =
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - quit)
          .count();
  EXPECT_LT(ms, 1500) << "the door waited on a connection that was gone";
  EXPECT_NE(call.console().find("nextlogon: the caller hung up"), std::string::npos)
      << call.console();
  EXPECT_TRUE(board_.Read("USER.LST") == before_) << "the list changed";
}

TEST_F(Tcp, AResetAtThePromptIsAHangUpWithNothingWritten) {
  // A door that missed the reset would sit out its idle limit, not the default's 300 s.
  TcpCall call(board_.dir(), {"PATH=/usr/bin:/bin", "NEXTLOGON_PAUSE_MS=0", "NEXTLOGON_IDLE=10"});
  ASSERT_TRUE(call.WaitFor(kPrompt)) << Printable(call.received());
  call.Send("2");  // typed, never ended
  call.Reset();
  EXPECT_EQ(call.Finish(), 255) << call.console();
  EXPECT_NE(call.console().find("nextlogon: the caller hung up"), std::string::npos)
      << call.console();
  EXPECT_NE(call.console().find("; nothing written"), std::string::npos) << call.console();
  EXPECT_TRUE(board_.Read("USER.LST") == before_) << "the list changed";
}

// A client that turns down both of the door's offers and offers to echo
// itself: every refusal is final, and each of its requests is answered
// once, so nothing but the screen follows: not even the echo it refused,
// which its own would double.
TEST_F(Tcp, AClientThatAnswersEveryOfferWithTheOppositeIsAnsweredOnceAndServed) {
  TcpCall call(board_.dir(), {"PATH=/usr/bin:/bin", "NEXTLOGON_PAUSE_MS=0"});
  ASSERT_TRUE(call.WaitFor(kOffer)) << Printable(call.received());
  // DONT ECHO, DONT SGA; then WILL ECHO and DO TTYPE of its own.
  call.Send("\xff\xfe\x01\xff\xfe\x03\xff\xfb\x01\xff\xfd\x18");
  ASSERT_TRUE(call.WaitFor(kPrompt)) << Printable(call.received());
  call.Send("2\r\n");
  EXPECT_EQ(call.Finish(), 0) << call.console();
  // DONT ECHO to its offer, WONT TTYPE to its request, each once.
  const std::string answers = "\xff\xfe\x01\xff\xfc\x18";
  const std::string& got = call.received();
  EXPECT_EQ(got.rfind(kOffer, 0), 0u) << Printable(got);
  std::string rest = got.substr(std::min(got.size(), kOffer.size()));
  size_t at = rest.find(answers);
  ASSERT_NE(at, std::string::npos) << Printable(got);
  rest.erase(at, answers.size());
  EXPECT_EQ(Printable(rest), Printable(ExamplePlainScreen() + ExamplePlainConfirmation()));
  EXPECT_EQ(board_.StartMenu(), "FILES");
}

// Window size and terminal type, each cut in two, and an IAC cut from its
// command, each piece read by the door before the next is sent. Nothing of
// them reaches the reply, so the one screen stands and the choice is
// stored.
TEST_F(Tcp, SubnegotiationsCutBetweenReadsStayOutOfTheReply) {
  TcpCall call(board_.dir(), {"PATH=/usr/bin:/bin", "NEXTLOGON_PAUSE_MS=0"});
  ASSERT_TRUE(call.WaitFor(kPrompt)) << Printable(call.received());
  const std::string pieces[] = {
      "\xff\xfd\x01\xff\xfd\x03\xff\xfa\x1f" + std::string("\x00\x50", 2),  // SB NAWS 80 ...
      std::string("\x00\x18", 2) + "\xff",                                  // ... 24 IAC
      "\xf0\xff\xfa\x18" + std::string("\x00", 1) + "XTE",                  // SE, SB TTYPE IS ...
      "RM\xff\xf0\xff",                                                     // ... IAC SE, IAC ...
      "\xfd\x18",                                                           // DO TTYPE
  };
  for (const std::string& piece : pieces) {
    call.Send(piece);
    ASSERT_TRUE(call.WaitUntilTaken());
  }
  call.Send(std::string("2\r\0", 3));
  EXPECT_EQ(call.Finish(), 0) << call.console();
  EXPECT_EQ(Printable(call.received()),
            Printable(kOffer + ExamplePlainScreen() + "\xff\xfc\x18" + "2" +
                      std::string("\r\0", 2) + ExamplePlainConfirmation()));
  EXPECT_EQ(board_.StartMenu(), "FILES");
}

// Only the caller's keys keep the node: a client's keep-alives, and
// requests the door answers each time, leave the idle clock running from
// the prompt on, while keys typed more often than the limit keep the call.
TEST_F(Tcp, OnlyTheCallersKeysKeepTheIdleClockFromRunningOut) {
  using Clock = std::chrono::steady_clock;
  constexpr auto kEvery = std::chrono::milliseconds(300);
  const std::string kIdleLine = "nextlogon: no reply from the caller in 1 s; nothing written";
  const struct Case {
    const char* name;
    std::string each;    // sent every 300 ms from the prompt on
    int times;           // how many times; 0: until the door ends
    std::string last;    // sent after them
    std::string answer;  // what the door sends back for each
    int exit_code;
  } cases[] = {
      {"IAC NOP", "\xff\xf1", 0, "", "", 255},
      {"IAC WILL NAWS, refused each time", "\xff\xfb\x1f", 0, "", "\xff\xfe\x1f", 255},
      {"a key typed and taken back, then the choice", "1\x7f", 7, std::string("2\r\0", 3), "1\b \b",
       0},
  };
  for (const Case& c : cases) {
    board_.Write("USER.LST", before_);
    TcpCall call(board_.dir(), {"PATH=/usr/bin:/bin", "NEXTLOGON_PAUSE_MS=0", "NEXTLOGON_IDLE=1"});
    call.Send("\xff\xfd\x01\xff\xfd\x03");  // IAC DO ECHO, IAC DO SGA
    ASSERT_TRUE(call.WaitFor(kPrompt)) << c.name << ": " << Printable(call.received());
    call.LeaveTheConnectionToTheDoor();
    const auto prompt = Clock::now();
    // A door that stays past this is held by the client.
    const auto patience = prompt + std::chrono::seconds(6);
    auto next = prompt;
    int sent = 0;
    for (;;) {
      next += kEvery;
      if (!call.ReadUntil(std::min(next, patience)) || Clock::now() >= patience) break;
      if (c.times == 0 || sent < c.times) {
        call.SendIfOpen(c.each);
        ++sent;
      } else if (sent == c.times) {
        call.SendIfOpen(c.last);
        ++sent;
      }
    }
    const long ms = static_cast<long>(
        std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - prompt).count());
    const int exit_code = call.Finish();
    EXPECT_EQ(exit_code, c.exit_code) << c.name << ": " << call.console();
    // Each was taken, and answered where the door answers it: the door's
    // own bytes count no more than the client's keep-alives.
    size_t answers = 0;
    for (size_t at = call.received().find(c.answer); !c.answer.empty() && at != std::string::npos;
         at = call.received().find(c.answer, at + 1)) {
      ++answers;
    }
    if (!c.answer.empty()) {
      EXPECT_GE(answers, 2u) << c.name << ": " << Printable(call.received());
    }
    if (c.exit_code == 0) {
      // Kept past the limit by its keys alone, each of them shown, and then
      // served.
      EXPECT_GE(ms, c.times * kEvery.count()) << c.name;
      EXPECT_EQ(answers, static_cast<size_t>(c.times))
          << c.name << ": " << Printable(call.received());
      EXPECT_EQ(board_.StartMenu(), "FILES") << c.name;
      continue;
    }
    EXPECT_GE(ms, 900) << c.name << ": ended before the idle limit was over";
    EXPECT_LT(ms, 3000) << c.name << ": the client's bytes held the node, " << sent << " sent";
    EXPECT_NE(call.console().find(kIdleLine), std::string::npos)
        << c.name << ": " << call.console();
    EXPECT_NE(call.received().find("No reply in time: back to the board."), std::string::npos)
        << c.name << ": " << Printable(call.received());
    EXPECT_TRUE(board_.Read("USER.LST") == before_) << c.name << ": the list changed";
  }
}

// A board text with a byte 255 (CP437's no-break space) goes out doubled,
// so that the client shows it rather than taking a command.
TEST_F(Tcp, AByte255InABoardTextGoesOutAsIacIac) {
  board_.WriteBoard({{"JOHN SMITH", "MAIN"}}, {{"Main\xffmenu", "MAIN"}, {"Files", "FILES"}},
                    "THE\xff"
                    "BOARD");
  TcpCall call(board_.dir(), {"PATH=/usr/bin:/bin", "NEXTLOGON_PAUSE_MS=0"});
  ASSERT_TRUE(call.WaitFor(kPrompt)) << Printable(call.received());
  call.Send(
      "\xff\xfd\x01\xff\xfd\x03"
      "1\r\n");
  EXPECT_EQ(call.Finish(), 0) << call.console();
  std::string screen = ExamplePlainScreen();
  screen.replace(screen.find("THE BOARD"), 9,
                 "THE\xff\xff"
                 "BOARD");
  screen.replace(screen.find("Main menu"), 9, "Main\xff\xffmenu");
  EXPECT_EQ(Printable(call.received().substr(0, kOffer.size() + screen.size())),
            Printable(kOffer + screen));
  EXPECT_EQ(board_.StartMenu(), "MAIN");
}

// A socket handed over by number: here the number of a descriptor the
// board left open. One that names no socket of the door's ends the run
// where the streams are bound rather than leave the door on the wrong
// link.
TEST(SocketSetting, ANumberThatIsNoSocketEndsTheRunWhereTheStreamsAreBound) {
  const struct {
    const char* value;
    const char* reason;
  } cases[] = {
      {"4", "descriptor 4 is not open (error 6)"},
      {"0", "descriptor 0 is not a socket (error 6)"},
      {"99999999999", "descriptor 99999999999 is no descriptor number (error 6)"},
      {"12x", "the value is not a handle's number"},
  };
  ScratchBoard board;
  board.WriteBoard({{"JOHN SMITH", "MAIN"}}, kExampleMenus);
  const std::string before = board.Read("USER.LST");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    DoorOptions o;
    o.args = {"0"};
    o.cwd = board.dir();
    o.input = "2\r";
    o.env = {"PATH=/usr/bin:/bin", "NEXTLOGON_PAUSE_MS=0",
             std::string("NEXTLOGON_SOCKET=") + c.value};
    ProcessResult r = RunDoorProcess(o);
    EXPECT_EQ(r.exit_code, 6) << r.err;
    EXPECT_EQ(r.out, "Runtime error 006 at 0001:0020.\r\n") << Printable(r.out);
    EXPECT_NE(r.err.find(std::string("nextlogon: cannot bind NEXTLOGON_SOCKET: ") + c.reason),
              std::string::npos)
        << r.err;
    EXPECT_TRUE(board.Read("USER.LST") == before);
  }
}

TEST(SocketSetting, ASocketLeftOpenAtTheNumberIsTheCallersLink) {
  ScratchBoard board;
  board.WriteBoard({{"JOHN SMITH", "MAIN"}}, kExampleMenus);
  DoorOptions o = CallerOptions(board, {"NEXTLOGON_SOCKET=8"});
  o.socket_at = 8;
  LiveDoor door(o, Link::kSocket);
  ASSERT_TRUE(door.WaitFor(kPrompt)) << Printable(door.out());
  door.Send("2\r");
  ProcessResult r = door.Finish();
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(Printable(r.out), Printable(ExamplePlainScreen() + ExamplePlainConfirmation()));
  EXPECT_EQ(board.StartMenu(), "FILES");
}

}  // namespace
}  // namespace nextlogon::testing
