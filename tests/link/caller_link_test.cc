// The caller's link over a platform that only keeps and logs: what the door
// reads of a reply and what the caller is shown, on each kind of link.
#include "link/caller_link.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "testing/memory_host.h"
#include "testing/printable.h"

namespace nextlogon::testing {
namespace {

struct Replied {
  HostResult result;
  std::string reply;  // what the door read, up to and with its CR
  std::string shown;  // everything the caller was sent
};

// One reply read through a link of `kind` over a memory platform whose
// caller sends `typed`, after the door has written `screen`.
Replied ReadOneReply(LinkKind kind, const std::string& typed, const std::string& screen = "",
                     MemoryHost* memory = nullptr) {
  MemoryHost own;
  MemoryHost& host = memory != nullptr ? *memory : own;
  host.input = typed;
  StreamInfo in;
  StreamInfo out;
  host.OpenStandard(StandardStream::kInput, &in);
  host.OpenStandard(StandardStream::kOutput, &out);
  CallerLink link(&host, kind, in.handle, out.handle);
  Replied r;
  r.result = link.Start();
  size_t done = 0;
  if (r.result.ok() && !screen.empty()) {
    r.result = link.Write(out.handle, kStreamPosition, screen.data(), screen.size(), &done);
  }
  host.output.clear();  // the offers and the screen are not the reply's
  while (r.result.ok()) {
    char buffer[64];
    r.result = link.Read(in.handle, kStreamPosition, buffer, sizeof buffer, &done);
    r.reply.append(buffer, done);
    if (done == 0 || r.reply.back() == '\r') break;
  }
  r.shown = host.output;
  return r;
}

const char* KindName(LinkKind kind) {
  return kind == LinkKind::kPlain ? "plain" : kind == LinkKind::kTerminal ? "terminal" : "telnet";
}

TEST(CallerLink, EachKindReadsTheReplyItsCallerMeant) {
  const std::string kIac = "\xff";
  const struct Case {
    LinkKind kind;
    std::string typed;
    std::string reply;  // empty: no Enter came
    std::string shown;
  } cases[] = {
      // A relay's caller edits on the far side: the bytes are the reply's.
      {LinkKind::kPlain, "2\r", "2\r", ""},
      {LinkKind::kPlain, "5\b2\r\n", "5\b2\r", ""},
      {LinkKind::kPlain, std::string("2\r\0", 3), "2\r", ""},
      {LinkKind::kPlain, "2\n", "", ""},  // a line feed alone is no Enter on a pipe
      {LinkKind::kTerminal, "5\b2\r", "2\r", "5\b \b2\r"},
      {LinkKind::kTerminal, "2\n", "2\r", "2\r"},
      {LinkKind::kTerminal, "\x1b[A3\r", "3\r", "3\r"},
      {LinkKind::kTelnet, std::string("2\r\0", 3), "2\r", std::string("2\r", 2)},
      {LinkKind::kTelnet, "4" + kIac + "\xf1\r\n", "4\r", "4\r"},
  };
  for (const Case& c : cases) {
    Replied r = ReadOneReply(c.kind, c.typed);
    const std::string where = std::string(KindName(c.kind)) + ": \"" + Printable(c.typed) + "\"";
    EXPECT_TRUE(r.result.ok()) << where;
    EXPECT_EQ(Printable(r.reply), Printable(c.reply)) << where;
    EXPECT_EQ(Printable(r.shown), Printable(c.shown)) << where;
  }
}

TEST(CallerLink, CtrlCIsTheCallersBreakOnEveryKind) {
  for (LinkKind kind : {LinkKind::kPlain, LinkKind::kTerminal, LinkKind::kTelnet}) {
    for (const std::string& typed : {std::string("1\x03"), std::string("1\xff\xf4")}) {
      if (kind != LinkKind::kTelnet && typed[1] != '\x03') continue;  // IAC IP is telnet's
      Replied r = ReadOneReply(kind, typed + "2\r");
      const std::string where = std::string(KindName(kind)) + ": \"" + Printable(typed) + "\"";
      EXPECT_EQ(r.result.stop, Stop::kBreak) << where;
      EXPECT_EQ(r.result.cause, BreakCause::kKeyboard) << where;
      EXPECT_EQ(r.reply, "") << where;
    }
  }
}

TEST(CallerLink, OnceTheClientTurnsTheEchoDownTheDoorEchoesNothing) {
  const std::string kDontEcho = "\xff\xfe\x01";
  Replied r = ReadOneReply(LinkKind::kTelnet, kDontEcho + "12\r");
  EXPECT_EQ(r.reply, "12\r");
  // The DONT answers the door's offer, so nothing answers it; and no key
  // is echoed.
  EXPECT_EQ(Printable(r.shown), "");
}

TEST(CallerLink, OnlyTheCallersKeysAndTheScreenTakenRestartTheIdleClock) {
  const std::string kNop = "\xff\xf1";
  const std::string kDoEcho = "\xff\xfd\x01";    // answered once, then asked again
  const std::string kWillNaws = "\xff\xfb\x1f";  // refused each time it comes
  const struct Case {
    const char* name;
    std::string typed;
    size_t restarts;  // besides the one for the screen written
  } cases[] = {
      {"keep-alives", kNop + kNop + kNop, 0},
      {"a request the door answers, again and again", kWillNaws + kWillNaws + kDoEcho + kDoEcho, 0},
      {"a key among keep-alives", kNop + "1" + kNop, 1},
  };
  for (const Case& c : cases) {
    MemoryHost host;
    host.input_idles = true;  // once the input is used up, the limit runs out
    Replied r = ReadOneReply(LinkKind::kTelnet, c.typed, "prompt: ", &host);
    EXPECT_EQ(r.result.stop, Stop::kIdle) << c.name;
    EXPECT_EQ(host.idle_restarts, 1 + c.restarts) << c.name;
  }
}

TEST(CallerLink, ARejectedReplyNeverWrapsOntoARowItCannotClean) {
  // The prompt ends at column 40 of 80: the reply has 39 columns left.
  const std::string prompt(40, 'p');
  const std::string e_acute = "\xc3\xa9";
  const struct Case {
    LinkKind kind;
    std::string key;
    bool utf8;
  } cases[] = {
      {LinkKind::kTerminal, "7", false},
      {LinkKind::kTelnet, "7", false},
      {LinkKind::kTerminal, e_acute, true},
  };
  for (const Case& c : cases) {
    std::string typed;
    for (int i = 0; i < 100; ++i) typed += c.key;
    MemoryHost host;
    host.input = typed + "\r";
    StreamInfo in;
    StreamInfo out;
    host.OpenStandard(StandardStream::kInput, &in);
    host.OpenStandard(StandardStream::kOutput, &out);
    CallerLink link(&host, c.kind, in.handle, out.handle);
    link.set_utf8(c.utf8);
    ASSERT_TRUE(link.Start().ok());
    size_t done = 0;
    ASSERT_TRUE(link.Write(out.handle, kStreamPosition, prompt.data(), prompt.size(), &done).ok());
    host.output.clear();
    char buffer[300];
    ASSERT_TRUE(link.Read(in.handle, kStreamPosition, buffer, sizeof buffer, &done).ok());
    std::string expected;
    for (int i = 0; i < 39; ++i) expected += c.key;
    const std::string where = std::string(KindName(c.kind)) + " \"" + Printable(c.key) + "\"";
    EXPECT_EQ(std::string(buffer, done), expected + "\r") << where;
    EXPECT_EQ(host.output, expected + "\r") << where;
    // The prompt again over the reply's row, then the reply blanked: all of it.
    const std::string again = "\r" + prompt;
    ASSERT_TRUE(link.Write(out.handle, kStreamPosition, again.data(), again.size(), &done).ok());
    host.output.clear();
    host.input += "1\r";
    ASSERT_TRUE(link.Read(in.handle, kStreamPosition, buffer, sizeof buffer, &done).ok());
    EXPECT_EQ(host.output, std::string(39, ' ') + std::string(39, '\b') + "1\r") << where;
  }
}

// The room is what the screen's last row leaves of 80 columns: counted
// from the last CR, over every write since, with colour sequences (whole
// or cut between writes), a two-byte escape and a backspace taking none.
TEST(CallerLink, TheRoomIsCountedFromTheRowsStartAcrossTheWrites) {
  const struct Case {
    std::vector<std::string> writes;
    size_t room;
  } cases[] = {
      {{"\x1b[1;34mName\x1b[31m : "}, 72},
      {{"\x1b"
        "cAB"},
       77},
      {{"xxxx\r\nfirst row part ", "0123456789012345", "abc"}, 45},
      {{"ab\x1b[3", "1mcd"}, 75},
      {{"abc\b"}, 77},
      {{"ab\x1b"}, 77},
      {{"ab\r" + std::string(27, 'r')}, 52},
      {{std::string(30, 'q') + "\r\n", std::string(17, 's')}, 62},
  };
  for (LinkKind kind : {LinkKind::kTerminal, LinkKind::kTelnet}) {
    for (const Case& c : cases) {
      MemoryHost host;
      host.input = std::string(100, '7') + "\r";
      StreamInfo in;
      StreamInfo out;
      host.OpenStandard(StandardStream::kInput, &in);
      host.OpenStandard(StandardStream::kOutput, &out);
      CallerLink link(&host, kind, in.handle, out.handle);
      ASSERT_TRUE(link.Start().ok());
      std::string all;
      size_t done = 0;
      for (const std::string& w : c.writes) {
        ASSERT_TRUE(link.Write(out.handle, kStreamPosition, w.data(), w.size(), &done).ok());
        all += "[" + Printable(w) + "]";
      }
      char buffer[300];
      ASSERT_TRUE(link.Read(in.handle, kStreamPosition, buffer, sizeof buffer, &done).ok());
      EXPECT_EQ(std::string(buffer, done), std::string(c.room, '7') + "\r")
          << KindName(kind) << " " << all;
    }
  }
}

// A client that shows the keys itself shows all of them: the door takes
// them all too, whatever room its own echo would have had.
TEST(CallerLink, AReplyTheClientEchoesIsTakenWhole) {
  const std::string prompt(78, 'p');  // one column left on the row
  Replied r = ReadOneReply(LinkKind::kTelnet,
                           "\xff\xfe\x01"
                           "12\r",
                           prompt);
  EXPECT_EQ(r.reply, "12\r");
  EXPECT_EQ(Printable(r.shown), "");
}

TEST(CallerLink, TelnetsCrLfStaysWholeAcrossTheDoorsWrites) {
  MemoryHost host;
  StreamInfo in;
  StreamInfo out;
  host.OpenStandard(StandardStream::kInput, &in);
  host.OpenStandard(StandardStream::kOutput, &out);
  CallerLink link(&host, LinkKind::kTelnet, in.handle, out.handle);
  ASSERT_TRUE(link.Start().ok());
  host.output.clear();
  size_t done = 0;
  for (const char* piece : {"File areas\r", "\n", "x\r", "y"}) {
    ASSERT_TRUE(link.Write(out.handle, kStreamPosition, piece, strlen(piece), &done).ok()) << piece;
  }
  EXPECT_EQ(Printable(host.output), Printable(std::string("File areas\r\nx\r\0y", 16)));
}

}  // namespace
}  // namespace nextlogon::testing
