// The built door handed its caller by a drop file, as a board runs it: in
// the node's folder, over pipes and on a pseudo-terminal, on a real file
// system.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "testing/door_process.h"
#include "testing/drop_files.h"
#include "testing/printable.h"
#include "testing/process_board.h"

namespace nextlogon::testing {
namespace {

class DropFileProcess : public TwoCallerBoard {
 protected:
  // A console line after the banner, with its tags.
  DropFileProcess() : TwoCallerBoard({"NEXTLOGON_IDLE=5m"}) {}
};

struct PipeCase {
  const char* name;
  const char* file;
  std::string bytes;
  bool name_the_file;  // -D names the file itself rather than the folder
  int exit_code;
  std::string output_end;  // how the caller's side ends
  std::string console;     // a text the console holds
};

const PipeCase kPipeCases[] = {
    {"DOOR32.SYS in the node's folder", "DOOR32.SYS",
     Door32({.record = "1", .real = "John Smith", .node = "7"}), false, 0, "FILES",
     "(record 0, node 7, process "},
    {"door.sys of 31 lines ending in LF, named itself", "door.sys",
     DoorSys(
         {.node = "2", .name = "JOHN SMITH", .graphics = "NG", .record = "1", .long_form = false},
         "\n"),
     true, 0, "FILES", "(record 0, node 2, process "},
    {"another caller's record", "DOOR32.SYS",
     Door32({.record = "2", .real = "John Smith", .alias = "JS"}), false, 100,
     "Runtime error 100 at 0004:0030.\r\n",
     "the record holds \"SECOND\", but the drop file names \"John Smith\" (alias \"JS\")"},
    // A telnet handle that is no socket of the door's: the caller is on
    // no other link, so the run ends where the streams are bound.
    {"a descriptor that is not open", "DOOR32.SYS",
     Door32({.comm = "2", .handle = "5", .record = "1", .real = "John Smith"}), false, 6,
     "Runtime error 006 at 0001:0020.\r\n", "/DOOR32.SYS: descriptor 5 is not open (error 6)"},
    {"a descriptor that is no socket (the console's pipe)", "DOOR32.SYS",
     Door32({.comm = "2", .handle = "2", .record = "1", .real = "John Smith"}), false, 6,
     "Runtime error 006 at 0001:0020.\r\n", "/DOOR32.SYS: descriptor 2 is not a socket (error 6)"},
};

TEST_F(DropFileProcess, OverPipes) {
  for (const PipeCase& c : kPipeCases) {
    board_.Write("USER.LST", before_);
    board_.Write(c.file, c.bytes);
    const std::string path = c.name_the_file ? board_.Path(c.file) : board_.dir();
    ProcessResult r = RunDoorProcess(Options({"-D", path}, "2\r"));
    EXPECT_EQ(r.exit_code, c.exit_code) << c.name << ": " << r.err;
    if (c.exit_code == 0) {
      EXPECT_EQ(StartMenu(0), "FILES") << c.name;
      EXPECT_NE(r.out.find("At your next logon"), std::string::npos) << c.name;
    } else {
      EXPECT_EQ(r.out, c.output_end) << c.name;
      EXPECT_EQ(board_.Read("USER.LST"), before_) << c.name;
    }
    EXPECT_NE(r.err.find(c.console), std::string::npos) << c.name << ": " << r.err;
    std::remove(board_.Path(c.file).c_str());
  }
}

TEST_F(DropFileProcess, OnATerminalTheDropFilesColourIsUsed) {
  board_.Write("door32.sys", Door32({.record = "1", .real = "JOHN SMITH", .emulation = "1"}));
  LiveDoor door(Options({"-D" + board_.dir()}), true);
  ASSERT_TRUE(door.WaitFor("John Smith\x1b[31m : \x1b[37m")) << Printable(door.out());
  door.Send("2\r");
  ProcessResult r = door.Finish();
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(StartMenu(0), "FILES");
}

// A board that keeps the caller's connection open in the door's process and
// names its descriptor in DOOR32.SYS: the socket is the caller's link, and
// standard input and output (here /dev/null) are not. Telnet is spoken as
// on any socket: on a TCP connection unless NEXTLOGON_TELNET=0, on a
// socket pair only with NEXTLOGON_TELNET=1.
TEST_F(DropFileProcess, ADescriptorNamedInTheDropFileIsTheCallersSocket) {
  const std::string kOffer = "\xff\xfb\x01\xff\xfb\x03";  // IAC WILL ECHO, IAC WILL SGA
  const struct Case {
    const char* name;
    Link link;
    int at;
    const char* telnet;  // NEXTLOGON_TELNET, or nullptr
    bool speaks_telnet;
  } cases[] = {
      {"a socket pair's end at descriptor 7", Link::kSocket, 7, nullptr, false},
      {"a socket pair's end at 7, NEXTLOGON_TELNET=1", Link::kSocket, 7, "1", true},
      {"an accepted TCP connection at descriptor 9", Link::kTcp, 9, nullptr, true},
      {"an accepted TCP connection at 9, NEXTLOGON_TELNET=0", Link::kTcp, 9, "0", false},
  };
  for (const Case& c : cases) {
    board_.Write("USER.LST", before_);
    board_.Write("DOOR32.SYS", Door32({.comm = "2",
                                       .handle = std::to_string(c.at),
                                       .record = "1",
                                       .real = "John Smith",
                                       .emulation = "0"}));
    DoorOptions o = Options({"-D", board_.dir()});
    o.socket_at = c.at;
    if (c.telnet != nullptr) o.env.push_back(std::string("NEXTLOGON_TELNET=") + c.telnet);
    LiveDoor door(o, c.link);
    ASSERT_TRUE(door.WaitFor("John Smith : ")) << c.name << ": " << Printable(door.out());
    EXPECT_EQ(door.out().rfind(kOffer, 0) == 0, c.speaks_telnet)
        << c.name << ": " << Printable(door.out());
    door.Send(c.speaks_telnet
                  ? std::string("\xff\xfd\x01\xff\xfd\x03") + "2\r" + std::string(1, '\0')
                  : std::string("2\r"));
    ProcessResult r = door.Finish();
    EXPECT_EQ(r.exit_code, 0) << c.name << ": " << r.err;
    EXPECT_NE(r.out.find("At your next logon"), std::string::npos)
        << c.name << ": " << Printable(r.out);
    EXPECT_EQ(StartMenu(0), "FILES") << c.name;
  }
}

// The board's time left ends a call that waits on its caller, here a
// second of it: a caller silent at the prompt, on pipes and on a terminal,
// and one who takes none of the screen. The idle limit is far off.
TEST_F(DropFileProcess, TheTimeLeftEndsACallThatWaitsOnItsCaller) {
  const struct Case {
    const char* name;
    Link link;
    bool stall_output;
  } cases[] = {
      {"a silent caller on pipes", Link::kPipes, false},
      {"a silent caller on a terminal", Link::kTerminal, false},
      {"a caller whose pipe takes none of the screen", Link::kPipes, true},
  };
  board_.Write("DOOR.SYS",
               DoorSys({.name = "JOHN SMITH", .seconds = "1", .minutes = "0", .record = "1"}));
  for (const Case& c : cases) {
    DoorOptions o = Options({"-D", board_.dir()});
    o.env.push_back("NEXTLOGON_IDLE=60");
    o.stall_output = c.stall_output;
    auto start = std::chrono::steady_clock::now();
    LiveDoor door(o, c.link);
    long ms = door.MillisecondsToExit(10000);
    long since_start = static_cast<long>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                             std::chrono::steady_clock::now() - start)
                                             .count());
    if (ms < 0) door.Signal(SIGKILL);
    ProcessResult r = door.Finish();
    EXPECT_GE(ms, 0) << c.name << ": the door still runs 10 s after its start";
    EXPECT_GE(since_start, 900) << c.name << ": ended before its second was up";
    EXPECT_EQ(r.exit_code, 255) << c.name << ": " << r.err;
    EXPECT_NE(r.err.find("nextlogon: the caller's time ran out after 1 s (the drop file's time "
                         "left); nothing written (record 0, node 5, process "),
              std::string::npos)
        << c.name << ": " << Printable(r.err);
    if (!c.stall_output) {
      EXPECT_TRUE(r.out.ends_with("\r\nYour time is up: back to the board.\r\n"))
          << c.name << ": " << Printable(r.out);
    }
    EXPECT_EQ(board_.Read("USER.LST"), before_) << c.name;
  }
}

}  // namespace
}  // namespace nextlogon::testing
