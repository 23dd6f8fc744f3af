// A run handed its caller by the board's drop file (-D), on the memory
// platform: drop files as boards write them, files that are not, the name
// check, the check's section and the command lines refused beside -D.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "door/door_state.h"
#include "testing/console_lines.h"
#include "testing/drop_files.h"
#include "testing/fake_board.h"
#include "usage.h"

namespace nextlogon::testing {
namespace {

// The order matters: the door counts records from 0, so ANN ARCHER is 0, BOB BAKER 1 and CAT
// CARTER 2, while drop files count from 1. A drop file that gives record 2 therefore means BOB
// BAKER, whom Door32 names by default. All three start on MAIN, so a record that changes to FILES
// stands out.
const std::vector<board::UserFields> kCallers = {
    {"ANN ARCHER", "MAIN"}, {"BOB BAKER", "MAIN"}, {"CAT CARTER", "MAIN"}};

// One file to place on the fake host: its full path, whose case is kept because some cases use
// lower-case names, and its exact bytes, line ends included.
struct File {
  std::string path;
  std::string bytes;
};

// Adds the node's folder even when the list of files is empty, so that a missing drop file is
// reported as a missing file in a folder that exists.
void AddFiles(FakeHost& host, const std::vector<File>& files) {
  host.AddDirectory("/node3");
  for (const File& f : files) host.AddFile(f.path, f.bytes);
}

// Tells whether the run opened anything, by searching the host's log of calls. Look-ups do not
// count, so a run may have asked about a path and still give false here.
bool OpenedAny(const FakeHost& host) {
  for (const Call& c : host.calls) {
    if (c.op == Op::kOpen) return true;
  }
  return false;
}

// A drop file that must be accepted, the command line that names it, and what the door must take
// from it. The files are given as a list because one case puts both forms in the same folder.
struct GoodDrop {
  const char* name;
  std::vector<File> files;
  std::vector<std::string> words;
  size_t record;  // the door's count, from 0
  // Whether the screen must hold escape sequences. In the table, emulation 3 and graphics GR and
  // RIP give true; emulation 0 and graphics NG and 7E give false.
  bool ansi;
  int32_t node;
  int64_t seconds_left;  // what bounds the call; -1: nothing
};

// Between them the cases cover both ways to write -D (joined to its path or as a separate word), a
// folder or a file as its path, and upper and lower case file names. Two cases match the record
// through the alias: record 3 holds CAT CARTER, the real name is Catherine Carter, and the alias
// "cat carter" matches whatever its case. Minutes of 32699 and 65535 are above a day's 1440, so
// their seconds_left is -1.
const GoodDrop kGoodDrops[] = {
    {"DOOR32.SYS in the node's folder, local",
     {{"/node3/DOOR32.SYS", Door32({})}},
     {"-D", "/node3"},
     1,
     true,
     3,
     32760},
    {"door32.sys in lower case, lines ending in LF, ASCII",
     {{"/node3/door32.sys", Door32({.emulation = "0"}, "\n")}},
     {"-D/node3"},
     1,
     false,
     3,
     32760},
    {"DOOR32.SYS named itself, telnet with handle -1, RIP, the alias in the record",
     {{"/node3/DOOR32.SYS", Door32({.comm = "2",
                                    .handle = "-1",
                                    .record = "3",
                                    .real = "Catherine Carter",
                                    .alias = "cat carter",
                                    .emulation = "3",
                                    .node = "12"})}},
     {"-D", "/node3/DOOR32.SYS"},
     2,
     true,
     12,
     32760},
    {"DOOR32.SYS, telnet with handle 0, 65535 minutes",
     {{"/node3/DOOR32.SYS", Door32({.comm = "2", .handle = "0", .minutes = "65535"})}},
     {"-D/node3/DOOR32.SYS"},
     1,
     true,
     3,
     -1},
    {"DOOR32.SYS with blanks after its values and a byte 26 after its end",
     {{"/node3/DOOR32.SYS", Door32({.record = "2  ", .real = "BOB BAKER \t"}) + "\x1a"}},
     {"-D", "/node3"},
     1,
     true,
     3,
     32760},
    {"DOOR.SYS of 52 lines, COM0:, GR, 32699 minutes",
     {{"/node3/DOOR.SYS", DoorSys({.minutes = "32699"})}},
     {"-D", "/node3"},
     1,
     true,
     5,
     -1},
    {"door.sys of 31 lines, COM1 without a colon, NG, seconds on the minutes line, LF",
     {{"/node3/door.sys",
       DoorSys({.port = "COM1", .minutes = "65535", .graphics = "NG", .long_form = false}, "\n")}},
     {"-D", "/node3"},
     1,
     false,
     5,
     -1},
    {"DOOR.SYS of 52 lines, 7E, the alias in the record",
     {{"/node3/DOOR.SYS",
       DoorSys(
           {.name = "Ann Archer-Smith", .graphics = "7E", .record = "1", .alias = "ANN ARCHER"})}},
     {"-D", "/node3/DOOR.SYS"},
     0,
     false,
     5,
     3600},
    {"DOOR.SYS, RIP",
     {{"/node3/DOOR.SYS", DoorSys({.name = "cat carter", .graphics = "RIP", .record = "3"})}},
     {"-D", "/node3"},
     2,
     true,
     5,
     3600},
    {"a folder with both: DOOR32.SYS first",
     {{"/node3/DOOR32.SYS", Door32({})},
      {"/node3/DOOR.SYS", DoorSys({.name = "CAT CARTER", .record = "3"})}},
     {"-D", "/node3"},
     1,
     true,
     3,
     32760},
};

// Runs the door once for each form and picks the second menu entry, FILES. The stored list shows
// which record was taken, the screen shows the colour, and the door's state shows the node.
TEST(DropFile, EveryFormAsBoardsWriteItGivesTheRecordColourAndNode) {
  for (const GoodDrop& c : kGoodDrops) {
    FakeHost host;
    AddFakeBoard(host, kCallers);
    AddFiles(host, c.files);
    host.input = "2\r";
    RunOutcome r = RunDoorOn(host, c.words);
    ASSERT_EQ(r.exit_code, 0) << c.name << ": " << r.console;
    const std::string& list = host.Bytes("/board/USER.LST");
    // Checks every record, not just the expected one, so that a count that is off by one shows up
    // twice: in the record that should have changed and in the one that should not.
    for (size_t n = 0; n < kCallers.size(); ++n) {
      // The field starts with a length byte, then the text: 5 and FILES, or 4 and MAIN. The
      // literals are split after the escape because a hex escape takes in every hex digit that
      // follows, and the F of FILES is one.
      const std::string want = n == c.record ? "\x05"
                                               "FILES"
                                             : "\x04"
                                               "MAIN";
      // Compares just the length byte and the text it covers; what the field holds after them does
      // not matter here.
      EXPECT_EQ(StartMenuField(list, n).substr(0, want.size()), want) << c.name << ": record " << n;
    }
    EXPECT_EQ(r.output.find("\x1b[") != std::string::npos, c.ansi) << c.name;
    EXPECT_EQ(r.door->Drop.node, c.node) << c.name;
    // No case here may lead to a socket being taken, including the two telnet cases, whose handles
    // are -1 and 0.
    EXPECT_EQ(host.socket_taken, 0u) << c.name;
    // Counted from the drop file's reading, which comes after the banner's pause.
    int64_t paused = 0;
    // The fake clock moves on by the pauses, so the expected deadline is their sum plus the time
    // left: 3600 s gives paused + 3600000 ms. A deadline of -1 means that nothing bounds the call.
    for (unsigned ms : host.pauses) paused += ms;
    EXPECT_EQ(host.deadline_ms, c.seconds_left < 0 ? -1 : paused + c.seconds_left * 1000) << c.name;
  }
}

// A sysop reads a shared log by node: every line after the banner names it.
TEST(DropFile, ConsoleLinesNameTheNode) {
  FakeHost host;
  AddFakeBoard(host, kCallers);
  AddFiles(host, {{"/node3/DOOR32.SYS", Door32({})}});
  host.input = "1\r";
  // The idle setting is wrong on purpose: "5m" makes the door print a console line and fall back
  // to 300 s, yet the run still ends with 0. That gives a line after the banner in which to look
  // for the node.
  RunOutcome r = RunDoorOn(host, {"-D", "/node3"}, {"PATH=/bin", "NEXTLOGON_IDLE=5m"});
  ASSERT_EQ(r.exit_code, 0) << r.console;
  EXPECT_NE(r.console.find("is not a whole number of seconds; the idle limit is 300 s (record 1, "
                           "node 3, process 4242)\n"),
            std::string::npos)
      << r.console;
}

// The board's time left bounds the call where the door waits on the
// caller: for the reply, or for a caller who takes no more of the screen.
// Whichever of it and the idle limit comes first ends the call; a call
// that need not wait goes on past it.
struct TimeLeftCase {
  const char* name;
  std::string drop;
  std::vector<std::string> env;
  std::string input;
  // SIZE_MAX stands for a caller who takes everything; a smaller number is the count of bytes
  // after which the screen stops moving.
  size_t output_room;  // what the caller takes of the screen
  // Added to the fake clock before each read, so a case can let the time run out while a reply is
  // being read.
  int64_t typing_ms;   // how long each read of the caller's input takes
  int exit_code;
  std::string console_line;  // its words; "" for a run that stores the choice
};

// The 2 s is the seconds line of the DOOR.SYS cases below, whose minutes line is 0. The text is
// shared because the test also uses it to decide whether to look for the caller's own message.
const std::string kTimeUpLine =
    "nextlogon: the caller's time ran out after 2 s (the drop file's time left); nothing written";

// The cases set the two limits against each other. With 60 s left, an idle limit of 7 s ends the
// call first, and an idle limit of 60 s loses to the time left. With 32699 minutes there is no
// time bound, so the idle line appears even with a setting of 0. In the last case the read takes
// 5000 ms against 2 s left, but the reply was already there, so the choice is stored.
const TimeLeftCase kTimeLeftCases[] = {
    {"a DOOR.SYS with 2 s left, at the prompt",
     DoorSys({.seconds = "2", .minutes = "0"}),
     {},
     "",
     SIZE_MAX,
     0,
     255,
     kTimeUpLine},
    {"a DOOR.SYS with 2 s left, a caller who takes no more of the header",
     DoorSys({.seconds = "2", .minutes = "0"}),
     {},
     "2\r",
     100,
     0,
     255,
     kTimeUpLine},
    {"a DOOR32.SYS with a minute left and an idle limit of 7 s: the idle limit first",
     Door32({.minutes = "1"}),
     {"NEXTLOGON_IDLE=7"},
     "",
     SIZE_MAX,
     0,
     255,
     "nextlogon: no reply from the caller in 7 s; nothing written"},
    {"a DOOR32.SYS with a minute left and an idle limit of a minute: the time left",
     Door32({.minutes = "1"}),
     {"NEXTLOGON_IDLE=60"},
     "",
     SIZE_MAX,
     0,
     255,
     "nextlogon: the caller's time ran out after 60 s (the drop file's time left); nothing "
     "written"},
    {"a DOOR32.SYS with no bound and no idle limit: only the idle clock's own end",
     Door32({.minutes = "32699"}),
     {"NEXTLOGON_IDLE=0"},
     "",
     SIZE_MAX,
     0,
     255,
     "nextlogon: no reply from the caller in 0 s; nothing written"},
    {"a reply typed ahead, read after the time is up",
     DoorSys({.seconds = "2", .minutes = "0"}),
     {},
     "2\r",
     SIZE_MAX,
     5000,
     0,
     ""},
};

// Each case either stores the choice and ends with 0, or ends with 255, one console line that
// names the limit, and an unchanged user list.
TEST(DropFile, TheTimeLeftEndsTheCallWhereTheDoorWaitsOnTheCaller) {
  for (const TimeLeftCase& c : kTimeLeftCases) {
    FakeHost host;
    AddFakeBoard(host, kCallers);
    // The file is called DOOR.SYS even when the case holds DOOR32.SYS text. These cases pass
    // because the form is taken from the contents, not from the file's name.
    AddFiles(host, {{"/node3/DOOR.SYS", c.drop}});
    const std::string before = host.Bytes("/board/USER.LST");
    host.input = c.input;
    // Makes the caller fall silent rather than hang up, so the cases with no input run into a time
    // limit.
    host.input_idles = true;
    host.output_room = c.output_room;
    // The captures are references; host and the table's entry both outlive the run that calls
    // this.
    host.before_input_read = [&host, &c] { host.clock_ms += c.typing_ms; };
    std::vector<std::string> env = {"PATH=/bin"};
    env.insert(env.end(), c.env.begin(), c.env.end());
    RunOutcome r = RunDoorOn(host, {"-D", "/node3"}, env);
    EXPECT_EQ(r.exit_code, c.exit_code) << c.name << ": " << r.console;
    // A call that goes on past its time need only show that its choice was written. The checks
    // below are for calls that were ended.
    if (c.exit_code == 0) {
      EXPECT_NE(host.Bytes("/board/USER.LST"), before) << c.name;
      continue;
    }
    // The node's number is left out of the match because the two forms carry different ones by
    // default: 5 in DOOR.SYS and 3 in DOOR32.SYS.
    EXPECT_NE(r.console.find(c.console_line + " (record 1, node "), std::string::npos)
        << c.name << ": " << r.console;
    EXPECT_EQ(host.Bytes("/board/USER.LST"), before) << c.name;
    // Running out of time is an ending of its own, not a run-time error, so the caller must not
    // see the error text.
    EXPECT_EQ(r.output.find("Runtime error"), std::string::npos) << c.name << ": " << r.output;
    // The screen must stop at exactly the room given, here 100 bytes; one byte more would mean
    // that the door went on sending after the deadline.
    if (c.output_room != SIZE_MAX) {
      // The caller took no more: the ending's words do not go either.
      EXPECT_EQ(r.output.size(), c.output_room) << c.name;
    } else if (c.console_line == kTimeUpLine) {
      // The caller is told in plain words, as the last thing on the screen. Cases whose console
      // line differs from kTimeUpLine are not checked for this.
      const std::string told = "\r\nYour time is up: back to the board.\r\n";
      EXPECT_TRUE(r.output.ends_with(told)) << c.name << ": " << r.output;
    }
  }
}

// Record 2 of the file holds BOB BAKER, and neither "Dan Dawson" nor "DD" matches it, so the run
// must stop before it writes. The names go to the console alone; the caller sees no more than the
// error number and its place.
TEST(DropFile, ARecordOfAnotherCallerEndsWith100AndNamesBoth) {
  FakeHost host;
  AddFakeBoard(host, kCallers);
  AddFiles(host, {{"/node3/DOOR32.SYS", Door32({.real = "Dan Dawson", .alias = "DD"})}});
  const std::string before = host.Bytes("/board/USER.LST");
  host.input = "1\r";
  RunOutcome r = RunDoorOn(host, {"-D", "/node3"});
  EXPECT_EQ(r.exit_code, 100);
  EXPECT_EQ(r.output, "Runtime error 100 at 0004:0030.\r\n");
  EXPECT_NE(r.console.find("nextlogon: cannot take record 1 of /board/USER.LST: the record holds "
                           "\"BOB BAKER\", but the drop file names \"Dan Dawson\" (alias \"DD\") "
                           "(error 100) (record 1, node 3, process 4242)\n"),
            std::string::npos)
      << r.console;
  EXPECT_EQ(host.Bytes("/board/USER.LST"), before);
}

// A drop file that must be refused, with the error the run must end on.
struct BadDrop {
  const char* name;
  std::vector<File> files;
  std::string given;  // -D's path
  int exit_code;
  // The place printed after the error number tells which step failed: 0004:0010 finding the drop
  // file, 0004:0020 reading it, 0001:0020 binding its socket handle.
  const char* location;
  std::string console;  // the console line's words
};

std::string DoorSysLines(int count) {
  std::string text;
  for (int n = 1; n <= count; ++n) text += n == 1 ? "COM0:\r\n" : "0\r\n";
  return text;
}

// Text that is no number, such as "two" or "$2", gives error 106; a number outside its range, such
// as record 0, gives 100. The name with a NUL is built with its length, 9, since the literal would
// otherwise end after BOB. The port case cuts off the 7 bytes of the first line, "COM0:" and its
// line end, and puts "COMX:" in its place. Handle 77 fails because the fake host has no such
// socket.
const BadDrop kBadDrops[] = {
    {"no such file",
     {},
     "/node3/DOOR32.SYS",
     2,
     "0004:0010",
     "cannot find /node3/DOOR32.SYS: No such file or directory (error 2)"},
    {"a folder with neither",
     {{"/node3/DORINFO1.DEF", "x\r\n"}},
     "/node3",
     2,
     "0004:0010",
     "cannot find /node3: the folder holds neither DOOR32.SYS nor DOOR.SYS (error 2)"},
    {"DOOR32.SYS cut short",
     {{"/node3/DOOR32.SYS", "0\r\n0\r\n38400\r\nTHE BOARD\r\n2\r\nBOB BAKER\r\nBOB\r\n"}},
     "/node3",
     100,
     "0004:0020",
     "cannot read /node3/DOOR32.SYS: the file has 7 lines; DOOR32.SYS has 11 (error 100)"},
    {"DOOR.SYS cut short",
     {{"/node3/DOOR.SYS", DoorSysLines(20)}},
     "/node3",
     100,
     "0004:0020",
     "cannot read /node3/DOOR.SYS: the file has 20 lines; DOOR.SYS has 31 or 52 (error 100)"},
    {"an empty file",
     {{"/node3/DOOR32.SYS", ""}},
     "/node3",
     100,
     "0004:0020",
     "the file has 0 lines; a drop file has 11 or more (error 100)"},
    {"a record that is no number",
     {{"/node3/DOOR32.SYS", Door32({.record = "two"})}},
     "/node3",
     106,
     "0004:0020",
     "cannot read /node3/DOOR32.SYS: line 5, the user's record: \"two\" is no number (error 106)"},
    {"a record in hexadecimal",
     {{"/node3/DOOR.SYS", DoorSys({.record = "$2"})}},
     "/node3",
     106,
     "0004:0020",
     "line 26, the user's record: \"$2\" is no number (error 106)"},
    {"record 0 in DOOR32.SYS",
     {{"/node3/DOOR32.SYS", Door32({.record = "0"})}},
     "/node3",
     100,
     "0004:0020",
     "line 5, the user's record: 0 is not from 1 to 2147483647 (error 100)"},
    {"record 0 in DOOR.SYS",
     {{"/node3/DOOR.SYS", DoorSys({.record = "0"})}},
     "/node3",
     100,
     "0004:0020",
     "line 26, the user's record: 0 is not from 1 to 2147483647 (error 100)"},
    {"a NUL in the real name",
     {{"/node3/DOOR32.SYS", Door32({.real = std::string("BOB\0BAKER", 9)})}},
     "/node3",
     100,
     "0004:0020",
     "line 6, the user's real name: \"BOB\\x00BAKER\" holds a control byte: it is no name "
     "(error 100)"},
    {"an escape in DOOR.SYS's name",
     {{"/node3/DOOR.SYS", DoorSys({.name = "BOB\x1b[2J"})}},
     "/node3",
     100,
     "0004:0020",
     "line 10, the user's full name: \"BOB\\x1b[2J\" holds a control byte: it is no name"},
    {"an emulation no board writes",
     {{"/node3/DOOR32.SYS", Door32({.emulation = "9"})}},
     "/node3",
     100,
     "0004:0020",
     "line 10, the emulation: 9 is not from 0 to 4 (error 100)"},
    {"graphics no board writes",
     {{"/node3/DOOR.SYS", DoorSys({.graphics = "COLOUR"})}},
     "/node3",
     100,
     "0004:0020",
     "line 20, the graphics: \"COLOUR\" is not GR, NG, 7E or RIP (error 100)"},
    {"a port that is none",
     {{"/node3/DOOR.SYS", "COMX:\r\n" + DoorSysLines(51).substr(7)}},
     "/node3",
     100,
     "0004:0020",
     "line 1, the port: \"COMX:\" is not COMn: (error 100)"},
    {"a file too big for a drop file",
     {{"/node3/DOOR32.SYS", Door32({}) + std::string(5000, 'x')}},
     "/node3",
     100,
     "0004:0020",
     "cannot read /node3/DOOR32.SYS: the file is more than 4096 bytes: no drop file is that big "
     "(error 100)"},
    {"a socket handle that is none",
     {{"/node3/DOOR32.SYS", Door32({.comm = "2", .handle = "77"})}},
     "/node3",
     6,
     "0001:0020",
     "cannot bind /node3/DOOR32.SYS:"},
};

// Each case must end at its own step with its own number, name the cause on the console, and leave
// the user list as it was.
TEST(DropFile, AFileThatIsNoDropFileEndsTheRunNamingTheFileAndTheLine) {
  for (const BadDrop& c : kBadDrops) {
    FakeHost host;
    AddFakeBoard(host, kCallers);
    AddFiles(host, c.files);
    const std::string before = host.Bytes("/board/USER.LST");
    host.input = "1\r";
    RunOutcome r = RunDoorOn(host, {"-D", c.given});
    EXPECT_EQ(r.exit_code, c.exit_code) << c.name << ": " << r.console;
    // Run-time errors print as three digits: 2 becomes 002 and 106 stays as it is. The table's
    // codes have one digit or three, so the pad is two zeros or none.
    EXPECT_EQ(r.output, "Runtime error " + std::string(c.exit_code < 10 ? "00" : "") +
                            std::to_string(c.exit_code) + " at " + c.location + ".\r\n")
        << c.name;
    EXPECT_NE(r.console.find(c.console), std::string::npos) << c.name << ": " << r.console;
    EXPECT_EQ(host.Bytes("/board/USER.LST"), before) << c.name;
    for (const Call& call : host.calls) {
      EXPECT_FALSE(call.op == Op::kOpen && call.target == "/board/USER.LST")
          << c.name << ": a run that fails on its drop file opens no board file";
      // The socket case is held to this for its first call alone. Its drop file is read without
      // error, and the run fails later, when the handle is bound.
      if (c.exit_code == 6) break;
    }
  }
}

// Each of the platform's calls on the drop file failing in turn: the run
// ends at the drop file's own step with the platform's number, before any
// board file is opened.
TEST(DropFile, EveryCallOnTheDropFileThatFailsEndsTheRunAtItsStep) {
  // A run without faults comes first, to record the calls. The runs below repeat the same setup,
  // so call number i is the same call in each of them up to the point where it fails.
  std::vector<Call> calls;
  {
    FakeHost host;
    AddFakeBoard(host, kCallers);
    AddFiles(host, {{"/node3/DOOR32.SYS", Door32({})}});
    host.input = "1\r";
    ASSERT_EQ(RunDoorOn(host, {"-D", "/node3"}).exit_code, 0);
    calls = host.calls;
  }
  // Counts the calls made to fail, so that the test cannot pass by finding no call on the drop
  // file at all.
  int failed = 0;
  for (size_t i = 0; i < calls.size(); ++i) {
    // True for a target that does not start with /node3. The folder itself and the file in it both
    // start with it, so both are tried.
    if (calls[i].target.rfind("/node3", 0) != 0) continue;
    ++failed;
    // Look-ups and the full name belong to finding the file; the other calls on it belong to
    // reading it. This decides which place and which words are expected below.
    const bool finding = calls[i].op == Op::kLookup || calls[i].op == Op::kFullName;
    FakeHost host;
    AddFakeBoard(host, kCallers);
    AddFiles(host, {{"/node3/DOOR32.SYS", Door32({})}});
    // The number must come out unchanged as the exit code and in the caller's error line.
    host.fault = Fault{.call_index = i, .number = 162};
    RunOutcome r = RunDoorOn(host, {"-D", "/node3"});
    const std::string call = calls[i].ToString();
    EXPECT_EQ(r.exit_code, 162) << call << ": " << r.console;
    EXPECT_EQ(r.output, std::string("Runtime error 162 at ") +
                            (finding ? "0004:0010" : "0004:0020") + ".\r\n")
        << call;
    EXPECT_NE(r.console.find(finding ? "cannot find /node3" : "cannot read /node3"),
              std::string::npos)
        << call << ": " << r.console;
    // Stricter than looking for an open: no call of any kind may name the user list once the drop
    // file has failed.
    for (const Call& c : host.calls) {
      EXPECT_NE(c.target, "/board/USER.LST") << call;
    }
  }
  // The folder's and the file's look-ups, its full name, size, open, reads
  // and close.
  EXPECT_GE(failed, 6);
}

// 64 KiB is enough to stand for a huge file, as the limit is 4096 bytes. The size must be known
// and refused before the open, so the log may hold no open at all, not even of the drop file.
TEST(DropFile, AFileOfGigabytesIsNeverOpened) {
  FakeHost host;
  AddFakeBoard(host, kCallers);
  AddFiles(host, {{"/node3/DOOR32.SYS", std::string(64 * 1024, '0')}});
  RunOutcome r = RunDoorOn(host, {"-D", "/node3"});
  EXPECT_EQ(r.exit_code, 100);
  for (const Call& call : host.calls) EXPECT_NE(call.op, Op::kOpen) << call.ToString();
}

// With both a handle in the drop file and NEXTLOGON_SOCKET in the environment, the setting
// decides.
TEST(DropFile, TheCallersSocketIsTheDropFilesHandleUnlessTheSettingNamesOne) {
  struct Case {
    const char* name;
    std::vector<std::string> env;
    uint64_t taken;
  } cases[] = {
      {"the drop file's handle", {"PATH=/bin"}, 1234},
      {"NEXTLOGON_SOCKET wins", {"PATH=/bin", "NEXTLOGON_SOCKET=88"}, 88},
  };
  for (const Case& c : cases) {
    FakeHost host;
    AddFakeBoard(host, kCallers);
    AddFiles(host, {{"/node3/DOOR32.SYS", Door32({.comm = "2", .handle = "1234"})}});
    // Both sockets exist, so either could be bound; the result depends on the door's choice and
    // not on which one happens to work.
    host.sockets = {88, 1234};
    host.input = "1\r";
    RunOutcome r = RunDoorOn(host, {"-D", "/node3"}, c.env);
    EXPECT_EQ(r.exit_code, 0) << c.name << ": " << r.console;
    EXPECT_EQ(host.socket_taken, c.taken) << c.name;
  }
}

// The drop file already names the caller's record, so a record word beside it is refused instead
// of one silently overruling the other. --check does not relax this, and a bare -D is refused too.
TEST(DropFile, AWordBesideTheDropFileIsRefusedAndNothingOpened) {
  struct Case {
    std::vector<std::string> words;
    const char* why;
  } cases[] = {
      {{"-D", "/node3", "1"}, "a word after the drop file"},
      {{"-D/node3", "1"}, "a word after the drop file"},
      {{"1", "-D", "/node3"}, "a record word beside -D"},
      {{"1", "1", "-D/node3"}, "a record word beside -D"},
      {{"-D"}, "-D names no drop file"},
      {{"--check", "-D", "/node3", "1"}, "a word after the drop file"},
      {{"--check", "1", "-D", "/node3"}, "a record word beside -D"},
  };
  for (const Case& c : cases) {
    FakeHost host;
    AddFakeBoard(host, kCallers);
    // The drop file is a good one, so the refusal can come from the words alone.
    AddFiles(host, {{"/node3/DOOR32.SYS", Door32({})}});
    RunOutcome r = RunDoorOn(host, c.words);
    const std::string joined = ::testing::PrintToString(c.words);
    EXPECT_EQ(r.exit_code, 255) << joined;
    EXPECT_EQ(r.output, kUsage) << joined;
    EXPECT_NE(Untagged(r.console).find(std::string("nextlogon: ") + c.why), std::string::npos)
        << joined << ": " << r.console;
    // The command line is judged before the door touches a file: neither the drop file nor the
    // board's files may be opened.
    EXPECT_FALSE(OpenedAny(host)) << joined;
  }
}

// "/D" is a word of a system with drive letters; elsewhere it stays what it
// has always been, a record word that is no number.
TEST(DropFile, SlashDNamesTheDropFileOnlyWhereNamesCarryDriveLetters) {
  // The board is built by hand here because AddFakeBoard places it under /board. The drop file
  // lies on another drive than the board, so its path must be used as given.
  FakeHost host;
  host.UseDriveLetters("C:\\BOARD");
  host.AddFile("C:\\BOARD\\STATUS.DAT",
               board::StatusRecordBytes({"C:\\BOARD\\", "THE BOARD", "555-1234", "JOE"}));
  host.AddFile("C:\\BOARD\\USER.LST", board::UserListBytes(kCallers));
  host.AddFile("C:\\BOARD\\STRTMEN.DAT", board::MenuListText(kExampleMenus));
  host.AddDirectory("D:\\NODE3");
  host.AddFile("D:\\NODE3\\DOOR32.SYS", Door32({}));
  host.input = "2\r";
  RunOutcome r = RunDoorOn(host, {"/D", "D:\\NODE3"}, {"PATH=C:\\BBS"});
  ASSERT_EQ(r.exit_code, 0) << r.console;
  EXPECT_EQ(StartMenuField(host.Bytes("C:\\BOARD\\USER.LST"), 1).substr(0, 6),
            "\x05"
            "FILES");

  // On a host without drive letters, "/D" counts as a record word. Being no number it selects
  // record 0, so the choice lands in ANN ARCHER's record and the run still ends with 0.
  FakeHost posix;
  AddFakeBoard(posix, kCallers);
  posix.input = "2\r";
  RunOutcome plain = RunDoorOn(posix, {"/D"});
  ASSERT_EQ(plain.exit_code, 0) << plain.console;
  EXPECT_EQ(StartMenuField(posix.Bytes("/board/USER.LST"), 0).substr(0, 6),
            "\x05"
            "FILES");
}

// A drop file and what --check must report about it. The lines are those the case cares about, not
// the whole report, and their order is not checked.
struct CheckDrop {
  const char* name;
  std::string drop;
  int exit_code;
  std::vector<std::string> lines;
};

// The time cases mark out the limit of a day. 1440 minutes is 86400 s and still bounds the call;
// 1962000 s is above it and lifts the bound, even with 60 on the minutes line. With 45 s and 0
// minutes the call is bounded to 45 s, so the seconds line decides. The failing cases name the
// step at which a run would end and the parts it would never reach.
const CheckDrop kCheckDrops[] = {
    {"a good DOOR32.SYS",
     Door32({.minutes = "32699"}),
     0,
     {"nextlogon --check: what a run for the drop file's caller would find; nothing is written",
      "Drop file", "  -D: \"/node3\"", "  file: /node3/DOOR32.SYS",
      "  found: in the folder -D names", "  form: DOOR32.SYS (11 lines)",
      "  record: 2 as the file counts (from 1), 1 as the door counts (from 0)",
      "  real name: \"BOB BAKER\"", "  alias: \"BOB\"", "  colour: ANSI", "  node: 3",
      "  time left: no bound (32699 minutes: a value above a day means no bound)",
      "  link: standard input and output", "  name check: passes: the record holds \"BOB BAKER\"",
      "  record 1: caller \"Bob Baker\", start menu \"MAIN\"",
      "  a run would show these 2 entries and store the choice in record 1 (as the door counts)"}},
    {"a DOOR.SYS of 31 lines",
     DoorSys({.seconds = "3600", .minutes = "60", .graphics = "NG", .long_form = false}),
     0,
     {"  form: DOOR.SYS (31 lines)", "  alias: none in this form", "  colour: none (plain text)",
      "  node: 5",
      "  time left: 60 minutes (3600 s); a run ends the call 3600 s after it reads "
      "the drop file"}},
    // The seconds are DOOR.SYS's exact time; either line above a day is no bound.
    {"a DOOR.SYS with seconds only",
     DoorSys({.seconds = "45", .minutes = "0"}),
     0,
     {"  time left: 0 minutes (45 s); a run ends the call 45 s after it reads the drop file"}},
    {"a DOOR.SYS with its seconds above a day",
     DoorSys({.seconds = "1962000", .minutes = "60"}),
     0,
     {"  time left: no bound (1962000 s: a value above a day means no bound)"}},
    {"a DOOR32.SYS with a minute left",
     Door32({.minutes = "1"}),
     0,
     {"  time left: 1 minute; a run ends the call 60 s after it reads the drop file"}},
    {"a DOOR32.SYS with a day left exactly",
     Door32({.minutes = "1440"}),
     0,
     {"  time left: 1440 minutes; a run ends the call 86400 s after it reads the drop file"}},
    {"another caller's record",
     Door32({.real = "Dan Dawson", .alias = ""}),
     100,
     {"  name check: fails: the record holds \"BOB BAKER\"",
      "  a run would end with run-time error 100 at 0004:0030, matching the caller's record to "
      "the drop file",
      "  not read: a run ends before it reads the list"}},
    {"a record that is no number",
     Door32({.record = "x"}),
     106,
     {"  cannot be read: see the outcome", "  not looked at: a run ends before it opens this file",
      "  a run would end with run-time error 106 at 0004:0020, reading the drop file"}},
    {"a socket handle", Door32({.comm = "2", .handle = "1234"}), 0, {"  link: socket handle 1234"}},
};

// Splits the report at its line ends. "a\nb\n" gives "a" and "b" with no empty line after them,
// blank lines in between are kept, and a last line without a line end still counts.
std::vector<std::string> ReportLines(const std::string& report) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < report.size()) {
    size_t end = report.find('\n', start);
    if (end == std::string::npos) end = report.size();
    lines.push_back(report.substr(start, end - start));
    // Steps past the line end. After a last line without one, start lies beyond the size and the
    // loop ends.
    start = end + 1;
  }
  return lines;
}

// A check must end with the same code that a run would, while it writes nothing, takes no socket
// and sets no deadline.
TEST(DropFile, TheCheckShowsWhatItReadAndTheNameCheck) {
  for (const CheckDrop& c : kCheckDrops) {
    FakeHost host;
    AddFakeBoard(host, kCallers);
    // The name is DOOR32.SYS for both forms; the report must still say "DOOR.SYS (31 lines)" where
    // the contents are of that form.
    AddFiles(host, {{"/node3/DOOR32.SYS", c.drop}});
    // The socket exists, so the case with handle 1234 shows that the check reports the link
    // without taking it.
    host.sockets = {1234};
    const std::string before = host.Bytes("/board/USER.LST");
    // The joined form is the same command line.
    RunOutcome r =
        RunDoorOn(host, c.exit_code == 0 ? std::vector<std::string>{"--check", "-D/node3"}
                                         : std::vector<std::string>{"--check", "-D", "/node3"});
    EXPECT_EQ(r.exit_code, c.exit_code) << c.name << ":\n" << r.output;
    const std::vector<std::string> lines = ReportLines(r.output);
    // Whole lines are compared, so a line that merely begins with the expected words does not
    // pass.
    for (const std::string& want : c.lines) {
      EXPECT_NE(std::find(lines.begin(), lines.end(), want), lines.end())
          << c.name << ": no line \"" << want << "\" in\n"
          << r.output;
    }
    EXPECT_EQ(host.Bytes("/board/USER.LST"), before) << c.name;
    EXPECT_EQ(host.socket_taken, 0u) << c.name;
    // The check waits on no caller: it bounds nothing.
    EXPECT_EQ(host.deadline_ms, -1) << c.name;
  }
}

// Without -D the report must not mention a drop file at all, not even to say that there is none.
TEST(DropFile, TheCheckWithoutDropFileHasNoSuchSection) {
  FakeHost host;
  AddFakeBoard(host, kCallers);
  RunOutcome r = RunDoorOn(host, {"--check", "1"});
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.output.find("Drop file"), std::string::npos) << r.output;
}

}  // namespace
}  // namespace nextlogon::testing
