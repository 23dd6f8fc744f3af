// The door's end of a telnet connection: the negotiation a client meets,
// the caller's data with the protocol taken out, and the door's bytes as
// the connection carries them.
#include "link/telnet.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "testing/printable.h"

namespace nextlogon::testing {
namespace {

const std::string kIac = "\xff";
std::string Cmd(unsigned char verb, unsigned char option) {
  return kIac + static_cast<char>(verb) + static_cast<char>(option);
}

struct Received {
  std::string data;
  std::string replies;
  bool break_requested = false;
};

// Feeds each chunk in turn to a connection after its start, as reads bring
// them; the replies to the start's offer are not counted.
Received Receive(const std::vector<std::string>& chunks) {
  static Telnet t;
  StartTelnet(t);
  t.reply_size = 0;
  Received r;
  for (std::string chunk : chunks) {
    size_t n = TelnetReceive(t, reinterpret_cast<unsigned char*>(chunk.data()), chunk.size(),
                             &r.break_requested);
    r.data += chunk.substr(0, n);
  }
  r.replies.assign(reinterpret_cast<const char*>(t.replies), t.reply_size);
  return r;
}

TEST(Telnet, TheDoorOffersToEchoAndToSuppressGoAhead) {
  static Telnet t;
  StartTelnet(t);
  EXPECT_EQ(Printable(std::string(reinterpret_cast<const char*>(t.replies), t.reply_size)),
            Printable(Cmd(kTelnetWill, kTelnetEcho) + Cmd(kTelnetWill, kTelnetSga)));
}

TEST(Telnet, EachRequestIsAnsweredOnceAndEveryOtherOptionRefused) {
  const unsigned char kLinemode = 34, kTerminalType = 24, kWindowSize = 31;
  const struct Case {
    const char* name;
    std::string sent;
    std::string replies;
  } cases[] = {
      {"the client agrees to both offers", Cmd(kTelnetDo, kTelnetEcho) + Cmd(kTelnetDo, kTelnetSga),
       ""},
      {"agreeing again changes nothing", Cmd(kTelnetDo, kTelnetEcho) + Cmd(kTelnetDo, kTelnetEcho),
       ""},
      {"the client refuses the echo", Cmd(kTelnetDont, kTelnetEcho), ""},
      {"refused, then asked for", Cmd(kTelnetDont, kTelnetEcho) + Cmd(kTelnetDo, kTelnetEcho),
       Cmd(kTelnetWill, kTelnetEcho)},
      {"agreed, then turned off", Cmd(kTelnetDo, kTelnetSga) + Cmd(kTelnetDont, kTelnetSga),
       Cmd(kTelnetWont, kTelnetSga)},
      {"an option the door does not do", Cmd(kTelnetDo, kLinemode), Cmd(kTelnetWont, kLinemode)},
      {"the client offers its terminal type and size",
       Cmd(kTelnetWill, kTerminalType) + Cmd(kTelnetWill, kWindowSize),
       Cmd(kTelnetDont, kTerminalType) + Cmd(kTelnetDont, kWindowSize)},
      {"the client offers to suppress go-ahead", Cmd(kTelnetWill, kTelnetSga),
       Cmd(kTelnetDo, kTelnetSga)},
      {"the client offers to echo too: one echo is enough", Cmd(kTelnetWill, kTelnetEcho),
       Cmd(kTelnetDont, kTelnetEcho)},
      {"a refusal of what is off is not answered", Cmd(kTelnetWont, kLinemode), ""},
  };
  for (const Case& c : cases) {
    Received r = Receive({c.sent});
    EXPECT_EQ(Printable(r.replies), Printable(c.replies)) << c.name;
    EXPECT_EQ(r.data, "") << c.name;
  }
}

TEST(Telnet, TheCallersDataComesWithoutTheProtocol) {
  const std::string kNaws = kIac + "\xfa\x1f" + std::string("\x00\x50\x00\x18", 4) + kIac + "\xf0";
  const struct Case {
    const char* name;
    std::vector<std::string> chunks;
    std::string data;
    bool break_requested;
  } cases[] = {
      // Enter's second byte is the reply's rules' to take, on every link.
      {"a digit and Enter as CR NUL", {std::string("2\r\0", 3)}, std::string("2\r\0", 3), false},
      {"Enter as CR LF", {"2\r\n"}, "2\r\n", false},
      {"IAC IAC is byte 255",
       {"a" + kIac + kIac + "b"},
       "a\xff"
       "b",
       false},
      {"a window size subnegotiation", {"1" + kNaws + "2"}, "12", false},
      {"a subnegotiation split between reads",
       {"1" + kNaws.substr(0, 4), kNaws.substr(4) + "2"},
       "12",
       false},
      {"a 255 inside a subnegotiation",
       {kIac + "\xfa\x18" + kIac + kIac + "x" + kIac + "\xf0" + "3"},
       "3",
       false},
      {"a command split after its IAC",
       {"1" + kIac,
        "\xf1"
        "2"},
       "12",
       false},
      {"a negotiation between digits", {"1" + Cmd(kTelnetDo, kTelnetEcho) + "2"}, "12", false},
      {"go-ahead and no-operation", {kIac + "\xf9" + "4" + kIac + "\xf1"}, "4", false},
      // Byte 3 is the link's to take as a break, as on every link.
      {"Ctrl-C is data here",
       {"1\x03"
        "2"},
       "1\x03"
       "2",
       false},
      {"IAC IP is the caller's break", {"1" + kIac + "\xf4" + "2"}, "1", true},
  };
  for (const Case& c : cases) {
    Received r = Receive(c.chunks);
    EXPECT_EQ(Printable(r.data), Printable(c.data)) << c.name;
    EXPECT_EQ(r.break_requested, c.break_requested) << c.name;
  }
}

TEST(Telnet, TheDoorsBytesAreEscapedAsTheProtocolWants) {
  // Each row is one connection's writes in turn: the rules apply to the
  // stream, not to each write.
  const struct {
    std::vector<std::string> writes;
    std::string out;
  } cases[] = {
      {{"plain\r\n"}, "plain\r\n"},
      {{"\xff"}, "\xff\xff"},
      {{"a\rb"}, std::string("a\r\0b", 4)},
      {{"\r\r\n"}, std::string("\r\0\r\n", 4)},
      {{"\xb3\xc4"}, "\xb3\xc4"},
      {{"File areas\r", "\n"}, "File areas\r\n"},
      {{"echo\r", "x"}, std::string("echo\r\0x", 7)},
      {{"\r", "\xff"}, std::string("\r\0\xff\xff", 4)},
      // The NUL waits for what follows: none yet.
      {{"echo\r"}, "echo\r"},
      // Runs between the bytes that change, and those bytes side by side.
      {{"ab\xff"
        "cd\r\nef\rg\xff\xffh\r"},
       std::string("ab\xff\xff"
                   "cd\r\nef\r\0g\xff\xff\xff\xffh\r",
                   19)},
      {{"\r\xff\r", "\r\n\xff"}, std::string("\r\0\xff\xff\r\0\r\n\xff\xff", 10)},
      {{""}, ""},
      {{"x\r", "", "\n"}, "x\r\n"},
  };
  for (const auto& c : cases) {
    Telnet t{};
    StartTelnet(t);
    std::string out;
    std::string all;
    for (const std::string& w : c.writes) {
      std::string piece(2 * w.size() + 1, '?');
      piece.resize(TelnetEscape(t, w.data(), w.size(), piece.data()));
      out += piece;
      all += "[" + Printable(w) + "]";
    }
    EXPECT_EQ(Printable(out), Printable(c.out)) << all;
  }
}

}  // namespace
}  // namespace nextlogon::testing
