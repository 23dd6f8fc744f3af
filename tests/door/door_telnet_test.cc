// A caller whose client speaks telnet to the door itself: the negotiation,
// the door's own editing and echo, and the screen's bytes escaped.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "testing/console_lines.h"
#include "testing/example_screen.h"
#include "testing/fake_board.h"
#include "testing/printable.h"

namespace nextlogon::testing {
namespace {

const std::vector<board::UserFields> kUsers = {{"A", "MAIN"}, {"JOHN SMITH", "MAIN"}};
const std::vector<std::string> kTelnetOn = {"PATH=/usr/bin:/bin", "NEXTLOGON_TELNET=1"};
const std::string kOffer = "\xff\xfb\x01\xff\xfb\x03";  // IAC WILL ECHO, IAC WILL SGA

TEST(Telnet, ACallerOnTelnetChoosesWithOneEchoAndACleanScreen) {
  FakeHost host;
  AddFakeBoard(host, kUsers);
  // The client agrees, asks for line mode (refused), then types "x", Enter
  // (CR NUL), takes it back after the repeated prompt, and chooses 2.
  host.input = "\xff\xfd\x01\xff\xfd\x03\xff\xfd\x22" + std::string("x\r\0", 3) + "2\r\n";
  RunOutcome r = RunDoorOn(host, {"1"}, kTelnetOn);
  ASSERT_EQ(r.exit_code, 0) << Untagged(r.console);
  const std::string prompt = "Enter Selection (1 to 2), John Smith : ";
  const std::string expected = kOffer + ExamplePlainScreen() + "\xff\xfc\x22" + "x" +
                               std::string("\r\0", 2) + prompt + " \b" + "2" +
                               std::string("\r\0", 2) + ExamplePlainConfirmation();
  EXPECT_EQ(Printable(r.output), Printable(expected));
  EXPECT_EQ(StartMenuField(host.Bytes("/board/USER.LST"), 1),
            std::string("\x05"
                        "FILES",
                        6) +
                StartMenuField(board::UserListBytes(kUsers), 1).substr(6));
}

TEST(Telnet, TheCallersBreakAndTheEndOfTheConnection) {
  const struct Case {
    const char* name;
    std::string input;
    const char* console_line;
  } cases[] = {
      {"IAC IP",
       "\xff\xfd\x01"
       "2\xff\xf4",
       "nextlogon: ^C: a keyboard break ended the call"},
      {"Ctrl-C", "2\x03", "nextlogon: ^C: a keyboard break ended the call"},
      {"the connection ends", "\xff\xfd\x01", "nextlogon: the caller hung up"},
  };
  for (const Case& c : cases) {
    FakeHost host;
    AddFakeBoard(host, kUsers);
    host.input = c.input;
    RunOutcome r = RunDoorOn(host, {"1"}, kTelnetOn);
    EXPECT_EQ(r.exit_code, 255) << c.name;
    EXPECT_NE(Untagged(r.console).find(c.console_line), std::string::npos)
        << c.name << ": " << Untagged(r.console);
    EXPECT_TRUE(host.Bytes("/board/USER.LST") == board::UserListBytes(kUsers)) << c.name;
  }
}

TEST(Telnet, WithoutTheSettingAPipeIsLeftAsItIs) {
  FakeHost host;
  AddFakeBoard(host, kUsers);
  host.input = "2\r";
  RunOutcome r = RunDoorOn(host, {"1"}, {"PATH=/usr/bin:/bin", "NEXTLOGON_TELNET=0"});
  ASSERT_EQ(r.exit_code, 0) << Untagged(r.console);
  EXPECT_EQ(Printable(r.output), Printable(ExamplePlainScreen() + ExamplePlainConfirmation()));
}

// A run takes the socket the setting names before it binds the caller's
// streams; a check only looks at it, its report staying where it was.
TEST(Telnet, ARunTakesTheNamedSocketAndACheckOnlyLooks) {
  const std::vector<std::string> env = {"PATH=/usr/bin:/bin", "NEXTLOGON_SOCKET=1234"};
  {
    FakeHost host;
    AddFakeBoard(host, kUsers);
    host.sockets = {1234};
    host.input = "2\r";
    RunOutcome r = RunDoorOn(host, {"1"}, env);
    EXPECT_EQ(r.exit_code, 0) << Untagged(r.console);
    EXPECT_EQ(host.socket_taken, 1234u);
  }
  {
    FakeHost host;
    AddFakeBoard(host, kUsers);
    host.sockets = {1234};
    RunOutcome r = RunDoorOn(host, {"--check", "1"}, env);
    EXPECT_EQ(r.exit_code, 0) << r.output;
    EXPECT_EQ(host.socket_taken, 0u) << "the check took the caller's socket";
    EXPECT_NE(r.output.find("  caller's link: socket handle 1234 (NEXTLOGON_SOCKET)\n"),
              std::string::npos)
        << r.output;
  }
}

}  // namespace
}  // namespace nextlogon::testing
