// The real telnet client, on a pseudo-terminal as a caller runs it, against
// the door served as the telnet demo serves it (socat hands each door the
// accepted connection itself): one echo, a clean screen, the choice stored.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

#include "testing/door_process.h"
#include "testing/example_screen.h"
#include "testing/printable.h"

namespace nextlogon::testing {
namespace {

const std::string kPrompt = "Enter Selection (1 to 2), John Smith : ";

bool OnPath(const char* command) {
  std::string probe = std::string("command -v ") + command + " >/dev/null 2>&1";
  return std::system(probe.c_str()) == 0;
}

// A port on 127.0.0.1 that nothing listens on just now.
int FreePort() {
  int s = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof a;
  bind(s, reinterpret_cast<sockaddr*>(&a), size);
  getsockname(s, reinterpret_cast<sockaddr*>(&a), &size);
  close(s);
  return ntohs(a.sin_port);
}

bool Listening(int port) {
  int s = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = htons(static_cast<uint16_t>(port));
  bool up = connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
  close(s);
  return up;
}

pid_t Spawn(const std::vector<std::string>& words, const std::string& cwd, int* pty_master) {
  std::vector<std::string> storage = words;
  std::vector<char*> argv;
  for (auto& w : storage) argv.push_back(w.data());
  argv.push_back(nullptr);
  pid_t pid = pty_master != nullptr ? forkpty(pty_master, nullptr, nullptr, nullptr) : fork();
  if (pid == 0) {
    if (!cwd.empty() && chdir(cwd.c_str()) != 0) _exit(126);
    setenv("NEXTLOGON_PAUSE_MS", "0", 1);
    execvp(argv[0], argv.data());
    _exit(127);
  }
  return pid;
}

class TelnetClient : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!OnPath("telnet") || !OnPath("socat")) {
      GTEST_SKIP() << "needs telnet and socat (tools/install-deps test)";
    }
    board_.WriteBoard({{"JOHN SMITH", "MAIN"}}, kExampleMenus);
    port_ = FreePort();
    server_ =
        Spawn({"socat", "TCP-LISTEN:" + std::to_string(port_) + ",bind=127.0.0.1,reuseaddr,fork",
               std::string("EXEC:") + NEXTLOGON_BINARY + " 0,nofork"},
              board_.dir(), nullptr);
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!Listening(port_) && std::chrono::steady_clock::now() < deadline) {
      pollfd none{};
      poll(&none, 0, 10);  // socat is starting: a short look again
    }
    ASSERT_TRUE(Listening(port_)) << "socat did not listen on " << port_;
  }
  void TearDown() override {
    if (server_ > 0) {
      kill(server_, SIGTERM);
      waitpid(server_, nullptr, 0);
    }
  }

  ScratchBoard board_;
  int port_ = 0;
  pid_t server_ = -1;
};

// What the client's terminal shows, until `text` or the end.
bool ReadUntil(int fd, std::string* shown, const std::string& text) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (shown->find(text) == std::string::npos) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                    deadline - std::chrono::steady_clock::now())
                    .count();
    if (left <= 0) return false;
    pollfd p = {fd, POLLIN, 0};
    if (poll(&p, 1, static_cast<int>(left)) <= 0) return false;
    char buffer[512];
    ssize_t n = read(fd, buffer, sizeof buffer);
    if (n <= 0) return false;
    shown->append(buffer, static_cast<size_t>(n));
  }
  return true;
}

// Whether the client's terminal has its echo off, looked at until the
// test's patience runs out.
bool EchoOff(int master) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  for (;;) {
    struct termios t;
    if (tcgetattr(master, &t) == 0 && (t.c_lflag & ECHO) == 0) return true;
    if (std::chrono::steady_clock::now() >= deadline) return false;
    pollfd none{};
    poll(&none, 0, 5);
  }
}

TEST_F(TelnetClient, InItsDefaultModeAndInCharacterModeTheCallerSeesOneEcho) {
  for (bool character_mode : {false, true}) {
    int master = -1;
    pid_t client = Spawn({"telnet", "127.0.0.1", std::to_string(port_)}, "", &master);
    std::string shown;
    ASSERT_TRUE(ReadUntil(master, &shown, kPrompt)) << Printable(shown);
    if (character_mode) {
      // Ctrl-] to the client's own prompt, then its character mode.
      ASSERT_EQ(write(master, "\x1d", 1), 1);
      ASSERT_TRUE(ReadUntil(master, &shown, "telnet> "));
      const std::string command = "mode character\r";
      ASSERT_EQ(write(master, command.data(), command.size()),
                static_cast<ssize_t>(command.size()));
      // Back on the connection once the client has taken its terminal's echo
      // off again, leaving the echo to the door.
      ASSERT_TRUE(EchoOff(master)) << Printable(shown);
    }
    const std::string typed = character_mode ? "2\r" : "1\r";
    ASSERT_EQ(write(master, typed.data(), typed.size()), static_cast<ssize_t>(typed.size()));
    ASSERT_TRUE(ReadUntil(master, &shown, "Connection closed")) << Printable(shown);
    int status = 0;
    waitpid(client, &status, 0);
    close(master);
    // What the caller typed at: the prompt, or the client's own command.
    const std::string typed_at = character_mode ? "mode character\r\n" : kPrompt;
    const std::string after_prompt = shown.substr(shown.rfind(typed_at) + typed_at.size());
    // One echo of the digit, then the confirmation on a line of its own.
    EXPECT_EQ(after_prompt.rfind(typed.substr(0, 1) + "\r", 0), 0u)
        << "mode " << character_mode << ": " << Printable(after_prompt);
    EXPECT_NE(after_prompt.find("At your next logon, you will start"), std::string::npos)
        << Printable(after_prompt);
    EXPECT_EQ(board_.StartMenu(), character_mode ? "FILES" : "MAIN") << "mode " << character_mode;
  }
}

}  // namespace
}  // namespace nextlogon::testing
