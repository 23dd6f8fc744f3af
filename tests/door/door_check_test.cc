// "nextlogon --check": the run's own steps on a table of boards, with the
// report's key lines and exit code for each, and every board file left as
// it was and never opened for writing.
#include <gtest/gtest.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <iostream>
#include <map>

#include "testing/console_lines.h"
#include "testing/fake_board.h"
#include "testing/platform_errors.h"
#include "testing/printable.h"

namespace nextlogon::testing {
namespace {

// Two records, so the record word decides what the report shows: record 0 starts in "MAIN" and
// record 1 in "FILES", and the "*" mark moves from entry 1 to entry 2 with it. The names are
// stored in capitals, while the report is expected to show "John Smith" and "Second". At 893 bytes
// each, the two records make the 1786 bytes that the size line reports.
const std::vector<board::UserFields> kUsers = {{"JOHN SMITH", "MAIN"}, {"SECOND", "FILES"}};

// Builds STRTMEN.DAT text with two CR LF lines for each entry, the description and then the menu
// name, and no byte 26 at the end. MenuPairs(1) gives "Menu 1\r\nM1\r\n". A count of 0 gives an
// empty text.
std::string MenuPairs(int count) {
  std::string text;
  // Counting from 1 makes the number in each text equal the entry's number in the report, so "Menu
  // 21" in the output means that an entry past the limit of 20 was shown.
  for (int k = 1; k <= count; ++k) {
    text += "Menu " + std::to_string(k) + "\r\nM" + std::to_string(k) + "\r\n";
  }
  return text;
}

// One row of the table: how to alter the good board, how to call the check, and what its report
// must and must not say.
struct CheckCase {
  const char* name;
  // May be nullptr, which leaves the good board as it is; the loop tests for that before the call,
  // since calling an empty std::function throws.
  std::function<void(FakeHost&)> change;  // what differs from the good board
  std::vector<std::string> words;         // after "--check"
  // The whole environment of the case, with nothing added to it. A case that sets a NEXTLOGON_
  // variable and still wants a PATH has to list both; the case with an empty list is the one that
  // expects "PATH not set".
  std::vector<std::string> env;
  // The check exits with the number of the run-time error it foresees for a run, for instance 5
  // for a USER.LST that cannot be written, and with 0 when a run would get as far as showing the
  // entries. Notes alone do not change it.
  int exit_code;
  // Each text is matched with a newline put before and after it. A text may span lines, so
  // "USER.LST\n  file: ..." ties a file line to its section. One that itself ends in "\n" demands
  // an empty line next, which shows that the section stops there, without a size line.
  std::vector<std::string> lines;   // lines the report holds
  // Plain substrings, searched in the whole report and not line by line, so a short text such as
  // "note:" rules out every note at once.
  std::vector<std::string> absent;  // texts it must not hold
};

// Defined above kCases because that table copies it while it is being initialized; objects in one
// source file are initialized in the order of their definitions.
const std::vector<std::string> kPath = {"PATH=/usr/bin:/bin"};

// Moves the whole file entry and not just its bytes, so a flag such as read_only goes with it. The
// source must exist, and the two paths must differ: with equal paths the erase would remove the
// file.
void Move(FakeHost& host, const std::string& from, const std::string& to) {
  host.files[to] = host.files.at(from);
  host.files.erase(from);
}

// Each row names only its difference from the good board, whose two entries are "Main menu"/MAIN
// and "Files"/FILES. Several rows turn on how lines are counted. With LF alone, the list holds no
// line end at all, so its four names become one description with an empty menu name. That is 1
// line, an odd number, and "MAIN" then matches no entry, which explains all three notes expected
// there.
const CheckCase kCases[] = {
    {"a good board",
     nullptr,
     {"1"},
     kPath,
     0,
     {"nextlogon --check: what a run for record 1 would find; nothing is written",
      "  file: /board/STATUS.DAT", "  found: in the current directory", "  size: 5666 bytes",
      "  board name: \"THE BOARD\"", "  operator: \"JOE\"", "  telephone: \"555-1234\"",
      "  user list directory: \"/board/\"", "  file: /board/USER.LST",
      "  size: 1786 bytes, 2 records of 893 bytes",
      "  record 1: caller \"Second\", start menu \"FILES\"", "  file: /board/STRTMEN.DAT",
      "     1  \"Main menu\"  menu \"MAIN\"", "  *  2  \"Files\"  menu \"FILES\"",
      "  a run would show these 2 entries and store the choice in record 1"},
     {"note:"}},
    {"no record word: record 0",
     nullptr,
     {},
     kPath,
     0,
     {"  record 0: caller \"John Smith\", start menu \"MAIN\"",
      "  *  1  \"Main menu\"  menu \"MAIN\"",
      "  a run would show these 2 entries and store the choice in record 0"},
     {}},
    {"a record word that is no number",
     nullptr,
     {"7x"},
     kPath,
     0,
     {"  \"7x\" is not a record number: a run takes record 0",
      "  a run would show these 2 entries and store the choice in record 0"},
     {}},
    {"STATUS.DAT found through PATH",
     [](FakeHost& h) { Move(h, "/board/STATUS.DAT", "/etc/bbs/STATUS.DAT"); },
     {"0"},
     {"PATH=/usr/bin:/etc/bbs:/bin"},
     0,
     {"  file: /etc/bbs/STATUS.DAT", "  found: in entry 2 of PATH",
      "  a run would show these 2 entries and store the choice in record 0"},
     {"differs"}},
    {"STATUS.DAT found as a case variant",
     [](FakeHost& h) { Move(h, "/board/STATUS.DAT", "/board/status.Dat"); },
     {"0"},
     kPath,
     0,
     {"  file: /board/status.Dat",
      "  found: in the current directory, under a name that differs from STATUS.DAT only in case"},
     {}},
    {"STATUS.DAT found through a PATH entry given relative",
     [](FakeHost& h) { Move(h, "/board/STATUS.DAT", "/board/etc/STATUS.DAT"); },
     {"0"},
     {"PATH=/usr/bin:etc"},
     0,
     {"  file: /board/etc/STATUS.DAT", "  found: in entry 2 of PATH"},
     {"differs", "file: etc/"}},
    {"a user list directory given relative",
     [](FakeHost& h) {
       // The directory text is put before "USER.LST" and the result is taken from the current
       // directory: "users/" gives "users/USER.LST", which is /board/users/USER.LST. The report
       // keeps the stored text on its directory line and gives the full path on its file line.
       h.files["/board/STATUS.DAT"].bytes =
           board::StatusRecordBytes({"users/", "THE BOARD", "555-1234", "JOE"});
       Move(h, "/board/USER.LST", "/board/users/USER.LST");
     },
     {"1"},
     kPath,
     0,
     {"  user list directory: \"users/\"", "  file: /board/users/USER.LST",
      "  record 1: caller \"Second\", start menu \"FILES\""},
     {"note:"}},
    {"a user list directory without its final separator",
     [](FakeHost& h) {
       // The two parts are joined as they stand, with no separator added, so "/board/data" and
       // "USER.LST" become "/board/dataUSER.LST".
       h.files["/board/STATUS.DAT"].bytes =
           board::StatusRecordBytes({"/board/data", "THE BOARD", "555-1234", "JOE"});
       // The list goes into the folder that the note suggests, while the run opens the joined name
       // and finds nothing there. The expected result is therefore error 2 together with the hint.
       Move(h, "/board/USER.LST", "/board/data/USER.LST");
     },
     {"1"},
     kPath,
     2,
     {"  user list directory: \"/board/data\"", "USER.LST\n  file: /board/dataUSER.LST",
      "  note: the user list directory \"/board/data\" does not end in \"/\", so a run opens "
      "\"/board/dataUSER.LST\"; the folder meant is probably \"/board/data/\"",
      "  a run would end with run-time error 2 at 0002:0050, opening USER.LST",
      "  the console would show: nextlogon: cannot open /board/dataUSER.LST: No such file or "
      "directory (error 2)"},
     {}},
    {"a user list directory without its separator, and a list of that name beside it",
     [](FakeHost& h) {
       h.files["/board/STATUS.DAT"].bytes =
           board::StatusRecordBytes({"/board/data", "THE BOARD", "555-1234", "JOE"});
       // Here the joined name does exist, so the run succeeds and the exit code is 0. The note
       // must still appear, because it depends on the directory text and not on whether the open
       // fails.
       Move(h, "/board/USER.LST", "/board/dataUSER.LST");
     },
     {"1"},
     kPath,
     0,
     {"  file: /board/dataUSER.LST",
      "  note: the user list directory \"/board/data\" does not end in \"/\", so a run opens "
      "\"/board/dataUSER.LST\"; the folder meant is probably \"/board/data/\"",
      "  record 1: caller \"Second\", start menu \"FILES\"",
      "  a run would show these 2 entries and store the choice in record 1"},
     {}},
    {"a relative user list directory without its separator",
     [](FakeHost& h) {
       // The note repeats the names in the relative form the board gives, "usersUSER.LST" and
       // "users/", while the file line shows the full path /board/usersUSER.LST.
       h.files["/board/STATUS.DAT"].bytes =
           board::StatusRecordBytes({"users", "THE BOARD", "555-1234", "JOE"});
       Move(h, "/board/USER.LST", "/board/users/USER.LST");
     },
     {"0"},
     kPath,
     2,
     {"  file: /board/usersUSER.LST",
      "  note: the user list directory \"users\" does not end in \"/\", so a run opens "
      "\"usersUSER.LST\"; the folder meant is probably \"users/\""},
     {}},
    {"an empty user list directory: the current one",
     [](FakeHost& h) {
       // An empty directory leaves the bare name "USER.LST", which lies in the current directory.
       // It does not end in a separator either, yet it must not bring the separator note; the ban
       // on "note:" holds that exception.
       h.files["/board/STATUS.DAT"].bytes =
           board::StatusRecordBytes({"", "THE BOARD", "555-1234", "JOE"});
     },
     {"1"},
     kPath,
     0,
     {"  user list directory: \"\"", "  file: /board/USER.LST",
      "  record 1: caller \"Second\", start menu \"FILES\""},
     {"note:"}},
    {"STATUS.DAT missing",
     [](FakeHost& h) { h.files.erase("/board/STATUS.DAT"); },
     {"0"},
     kPath,
     2,
     {"  not found: neither in the current directory nor along PATH",
      "USER.LST\n  not looked at: a run ends before it opens this file",
      "STRTMEN.DAT\n  not looked at: a run ends before it opens this file",
      "  a run would end with run-time error 2 at 0002:0010, finding STATUS.DAT",
      "  the caller would see: Runtime error 002 at 0002:0010.",
      "  the console would show: nextlogon: cannot find STATUS.DAT in the current directory "
      "/board/ or on PATH \"/usr/bin:/bin\": No such file or directory (error 2)"},
     {"board name"}},
    {"STATUS.DAT shorter than its record",
     [](FakeHost& h) { h.files["/board/STATUS.DAT"].bytes.resize(1000); },
     {"0"},
     kPath,
     100,
     {"  size: 1000 bytes, shorter than its first record (5666 bytes)",
      "  a run would end with run-time error 100 at 0002:0030, reading STATUS.DAT",
      "  the console would show: nextlogon: cannot read record 0 of /board/STATUS.DAT: the file "
      "ends before this record does (error 100)"},
     {"board name"}},
    {"USER.LST missing",
     [](FakeHost& h) { h.files.erase("/board/USER.LST"); },
     {"0"},
     kPath,
     2,
     {"  user list directory: \"/board/\"", "USER.LST\n  file: /board/USER.LST\n",
      "  a run would end with run-time error 2 at 0002:0050, opening USER.LST",
      "  the console would show: nextlogon: cannot open /board/USER.LST: No such file or "
      "directory (error 2)"},
     {"records of"}},
    {"USER.LST that a run could not write",
     [](FakeHost& h) { h.files["/board/USER.LST"].read_only = true; },
     {"0"},
     kPath,
     5,
     {"  a run would end with run-time error 5 at 0002:0050, opening USER.LST",
      "  the console would show: nextlogon: cannot open /board/USER.LST: Permission denied "
      "(error 5)"},
     {}},
    {"STRTMEN.DAT missing",
     [](FakeHost& h) { h.files.erase("/board/STRTMEN.DAT"); },
     {"0"},
     kPath,
     2,
     {"  size: 1786 bytes, 2 records of 893 bytes",
      "  record 0: not read: a run ends before it reads the caller's record",
      "STRTMEN.DAT\n  file: /board/STRTMEN.DAT\n",
      "  a run would end with run-time error 2 at 0002:0090, opening STRTMEN.DAT",
      "  the console would show: nextlogon: cannot open /board/STRTMEN.DAT: No such file or "
      "directory (error 2)"},
     {}},
    {"a record past the end, and a partial last record",
     [](FakeHost& h) { h.files["/board/USER.LST"].bytes += std::string(100, 'x'); },
     {"2"},
     kPath,
     100,
     {"  size: 1886 bytes, 2 records of 893 bytes, then a partial record of 100 bytes",
      "  record 2: cannot be read", "  not read: a run ends before it reads the list",
      "  a run would end with run-time error 100 at 0002:0060, reading the caller's record",
      "  the console would show: nextlogon: cannot read record 2 of /board/USER.LST: the file "
      "ends before this record does (error 100)"},
     {}},
    {"a list whose lines end with LF alone",
     [](FakeHost& h) { h.files["/board/STRTMEN.DAT"].bytes = "Main menu\nMAIN\nFiles\nFILES\n"; },
     {"0"},
     kPath,
     0,
     {"     1  \"Main menu^JMAIN^JFiles^JFILES^J\"  menu \"\"",
      "  note: entry 1 holds a line feed that no carriage return comes before: a line feed "
      "alone does not end a line (do the file's lines end with LF only?)",
      "  note: the file has an odd number of lines (1): its last description has no menu name "
      "line",
      "  note: the caller's present start menu \"MAIN\" matches no entry",
      "  a run would show this 1 entry and store the choice in record 0"},
     {"byte 26"}},
    {"a list that byte 26 ends early",
     [](FakeHost& h) {
       // The literal is split after \x1a because a hex escape takes in every hex digit that
       // follows: joined up, the F of "Files" would become part of it. Two lines come before byte
       // 26, so the count is even and the caller's "MAIN" still matches entry 1.
       h.files["/board/STRTMEN.DAT"].bytes =
           "Main menu\r\nMAIN\r\n\x1a"
           "Files\r\nFILES\r\n";
     },
     {"0"},
     kPath,
     0,
     {"  *  1  \"Main menu\"  menu \"MAIN\"",
      "  note: a byte 26 ends the list: nothing after it is read",
      "  a run would show this 1 entry and store the choice in record 0"},
     {"\"Files\"", "odd number", "matches no entry"}},
    {"a list of 25 entries",
     [](FakeHost& h) { h.files["/board/STRTMEN.DAT"].bytes = MenuPairs(25); },
     {"0"},
     kPath,
     0,
     {"    20  \"Menu 20\"  menu \"M20\"",
      "  note: 5 more entries follow the 20th: a run shows at most 20 and ignores the rest",
      "  a run would show these 20 entries and store the choice in record 0"},
     {"Menu 21", "byte 26", "odd number"}},
    {"exactly 20 entries",
     [](FakeHost& h) { h.files["/board/STRTMEN.DAT"].bytes = MenuPairs(20); },
     {"0"},
     kPath,
     0,
     {"  a run would show these 20 entries and store the choice in record 0"},
     {"follow the 20th", "byte 26"}},
    {"a long menu name and an odd number of lines",
     [](FakeHost& h) {
       // Three lines make two entries. "MAINMENU2" has 9 characters and is cut to the 8 of
       // "MAINMENU". "Files" has no line after it, so entry 2 gets an empty menu name and the
       // odd-number note as well.
       h.files["/board/STRTMEN.DAT"].bytes = "Main menu\r\nMAINMENU2\r\nFiles\r\n";
     },
     {"0"},
     kPath,
     0,
     {"     1  \"Main menu\"  menu \"MAINMENU\"",
      "  note: entry 1 has a menu name line longer than 8 characters: it is cut when stored",
      "     2  \"Files\"  menu \"\"",
      "  note: entry 2 has an empty menu name: a run offers it, and choosing it stores an empty "
      "start menu",
      "  note: the file has an odd number of lines (3): its last description has no menu name "
      "line",
      "  a run would show these 2 entries and store the choice in record 0"},
     {"entry 1 has an empty"}},
    {"names of exactly 8 characters, a cut description with no menu name line after it",
     [](FakeHost& h) {
       // Both menu names have exactly 8 characters, the longest that brings no note. The lines are
       // two for each full entry and one for the last description, which has no line end: 5 in
       // all. A description of 300 characters that is cut still counts as one line, and its rest
       // must not be taken for a menu name.
       h.files["/board/STRTMEN.DAT"].bytes = "Main menu\r\nMAINMENU\r\n" + std::string(300, 'd') +
                                             "\r\nFILESXYZ\r\n" + std::string(300, 'e');
     },
     {"0"},
     kPath,
     0,
     {"     1  \"Main menu\"  menu \"MAINMENU\"",
      "  note: the file has an odd number of lines (5): its last description has no menu name "
      "line"},
     {"has a menu name line longer"}},
    {"a socket handle as the caller's link",
     [](FakeHost& h) { h.sockets = {1234}; },
     {"0"},
     {"PATH=/usr/bin:/bin", "NEXTLOGON_SOCKET=1234"},
     0,
     {"  caller's link: socket handle 1234 (NEXTLOGON_SOCKET)"},
     {}},
    {"telnet asked for",
     nullptr,
     {"0"},
     {"PATH=/usr/bin:/bin", "NEXTLOGON_TELNET=1"},
     0,
     {"  telnet: spoken (NEXTLOGON_TELNET=1)"},
     {}},
    {"telnet turned off",
     nullptr,
     {"0"},
     {"PATH=/usr/bin:/bin", "NEXTLOGON_TELNET=0"},
     0,
     {"  telnet: not spoken (NEXTLOGON_TELNET=0)"},
     {}},
    {"the banner's pause set",
     nullptr,
     {"0"},
     {"PATH=/usr/bin:/bin", "NEXTLOGON_PAUSE_MS=0"},
     0,
     {"  banner's pause: 0 ms"},
     {"NEXTLOGON_PAUSE_MS not set"}},
    {"a pause that is no count",
     nullptr,
     {"0"},
     {"PATH=/usr/bin:/bin", "NEXTLOGON_PAUSE_MS=1.5"},
     0,
     {"  banner's pause: 2500 ms (NEXTLOGON_PAUSE_MS \"1.5\" is not a whole number of "
      "milliseconds)"},
     {}},
    {"no PATH: STATUS.DAT is looked for in the current directory alone",
     nullptr,
     {"0"},
     {},
     0,
     {"  STATUS.DAT looked for: in the current directory only (PATH not set)"},
     {"along PATH"}},
    {"the report's texts follow the first locale variable that is set",
     nullptr,
     {"0"},
     {"PATH=/usr/bin:/bin", "LANG=C", "LC_CTYPE=en_US.UTF-8"},
     0,
     {"  this report: the board's texts in UTF-8 (LC_CTYPE \"en_US.UTF-8\")"},
     {}},
    {"LC_ALL before the others",
     nullptr,
     {"0"},
     {"PATH=/usr/bin:/bin", "LANG=en_US.UTF-8", "LC_ALL=C"},
     0,
     {"  this report: the board's texts as stored (LC_ALL \"C\")"},
     {}},
    {"a telnet setting that is neither 0 nor 1",
     nullptr,
     {"0"},
     {"PATH=/usr/bin:/bin", "NEXTLOGON_TELNET=yes"},
     0,
     {"  telnet: not spoken: the caller's input is no TCP connection (NEXTLOGON_TELNET \"yes\" "
      "is not 0 or 1)"},
     {}},
    {"a socket setting that is no number",
     nullptr,
     {"0"},
     {"PATH=/usr/bin:/bin", "NEXTLOGON_SOCKET=12x"},
     6,
     {"  caller's link: none: NEXTLOGON_SOCKET \"12x\" is not a handle's number",
      "  a run would end with run-time error 6 at 0001:0020, binding standard output",
      "  the console would show: nextlogon: cannot bind NEXTLOGON_SOCKET: the value is not a "
      "handle's number (error 6)"},
     {}},
    {"a socket handle that is no socket",
     [](FakeHost& h) { h.sockets = {1234}; },
     {"0"},
     {"PATH=/usr/bin:/bin", "NEXTLOGON_SOCKET=1235"},
     6,
     {"  a run would end with run-time error 6 at 0001:0020, binding standard output",
      "  the console would show: nextlogon: cannot bind NEXTLOGON_SOCKET: not a socket (error 6)"},
     {}},
    {"an empty list",
     [](FakeHost& h) { h.files["/board/STRTMEN.DAT"].bytes = ""; },
     {"0"},
     kPath,
     0,
     {"     1  \"\"  menu \"\"",
      "  note: entry 1 has an empty menu name: a run offers it, and choosing it stores an empty "
      "start menu",
      "  a run would show this 1 entry and store the choice in record 0"},
     {"odd number"}},
    {"a list of only byte 26",
     [](FakeHost& h) { h.files["/board/STRTMEN.DAT"].bytes = "\x1a"; },
     {"0"},
     kPath,
     0,
     {"  note: entry 1 has an empty menu name: a run offers it, and choosing it stores an empty "
      "start menu"},
     {}},
    {"an entry whose menu name line is empty",
     [](FakeHost& h) {
       // The empty line is a real menu name line, so the file has four lines and the pairs stay in
       // step: entry 1 gets an empty name and entry 2 is still "Files" with "FILES". No odd-number
       // note belongs here, unlike a list whose last line is missing.
       h.files["/board/STRTMEN.DAT"].bytes = "Main menu\r\n\r\nFiles\r\nFILES\r\n";
     },
     {"0"},
     kPath,
     0,
     {"  note: entry 1 has an empty menu name: a run offers it, and choosing it stores an empty "
      "start menu"},
     {"entry 2 has"}},
};

// Runs each row on a board of its own, then checks three things: the report, the files and the log
// of calls that the fake host kept. The log shows what the files alone cannot, such as a pause, a
// sync or a read of the caller's input.
TEST(Check, ATableOfBoardsReportedWithoutChangingAByte) {
  for (const CheckCase& c : kCases) {
    // A new host for each row, so that neither files nor logged calls carry over from the row
    // before.
    FakeHost host;
    AddFakeBoard(host, kUsers);
    if (c.change) c.change(host);
    // Taken after the row's change, so the comparison below is with the altered board and not with
    // the good one.
    std::map<std::string, std::string> before;
    for (const auto& [path, file] : host.files) before[path] = file.bytes;

    std::vector<std::string> words = {"--check"};
    words.insert(words.end(), c.words.begin(), c.words.end());
    RunOutcome r = RunDoorOn(host, words, c.env);

    EXPECT_EQ(r.exit_code, c.exit_code) << c.name << "\n" << r.output;
    // The newline put before the report lets its first line match like any other. With newlines on
    // both sides, "/board/USER.LST" cannot pass for part of a longer path.
    for (const std::string& line : c.lines) {
      // Each expected text is a whole line (or lines) of the report.
      EXPECT_NE(("\n" + r.output).find("\n" + line + "\n"), std::string::npos)
          << c.name << ": no line \"" << Printable(line) << "\" in\n"
          << r.output;
    }
    for (const std::string& text : c.absent) {
      EXPECT_EQ(r.output.find(text), std::string::npos) << c.name << ": \"" << text << "\" in\n"
                                                        << r.output;
    }
    // The report alone: no banner, no caller's line, and on the console the
    // one line that shows it takes a run's lines.
    EXPECT_EQ(r.output.rfind("nextlogon --check: ", 0), 0u) << c.name;
    // The report's lines end in LF alone, and the carriage returns of the board's own lists must
    // not get into it.
    EXPECT_EQ(r.output.find('\r'), std::string::npos) << c.name;
    // This holds for the failing rows too: the message a run would leave on the console stands in
    // the report as "the console would show", and is not written to the console itself.
    EXPECT_EQ(Untagged(r.console), "nextlogon --check: the console takes a run's lines\n")
        << c.name;

    for (const auto& [path, file] : host.files) {
      EXPECT_EQ(file.bytes, before[path]) << c.name << ": " << path << " changed";
    }
    // A file the check had deleted would not come up in the loop above, which walks the files
    // still there; its entry in the earlier copy makes the two sizes differ.
    EXPECT_EQ(host.files.size(), before.size()) << c.name;
    // The comparison of for_writing works both ways. Any other file opened for writing fails, and
    // so does a USER.LST opened only for reading, since the check foresees error 5 by opening the
    // list the way a run does.
    for (const Call& call : host.calls) {
      // The run's own opens: USER.LST's for reading and writing, as a run's
      // (under the name STATUS.DAT gives, "dataUSER.LST" too).
      EXPECT_EQ(call.for_writing, call.op == Op::kOpen && call.target.ends_with("USER.LST"))
          << c.name << ": " << call.ToString();
      // The report states the banner's pause, but the check must not wait it out.
      EXPECT_NE(call.op, Op::kPause) << c.name;
      EXPECT_NE(call.op, Op::kSync) << c.name;
      // USER.LST is open for writing during the check, so the open mode proves nothing about it;
      // this limits the writes themselves to the report and the console.
      if (call.op == Op::kWrite) {
        EXPECT_TRUE(call.target == "stdout" || call.target == "console") << c.name;
      }
      // The check needs no answer from anyone, and a read here would wait for a key or take input
      // meant for something else.
      if (call.op == Op::kRead) {
        EXPECT_NE(call.target, "stdin") << c.name;
      }
    }
  }
}

// Compares the report as a whole, which the table cannot do: a line it does not list, a changed
// order of sections or a lost empty line shows up only here. No environment is passed, so the
// Settings section shows the one RunDoorOn supplies by default, with a PATH and none of the
// NEXTLOGON_ or locale variables.
TEST(Check, TheWholeReportOfAGoodBoard) {
  FakeHost host;
  AddFakeBoard(host, kUsers);
  // The record word "$01" is taken as number 1, so the heading, the record line, the "*" mark and
  // the outcome must all agree on record 1.
  RunOutcome r = RunDoorOn(host, {"--check", "$01"});
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(
      r.output,
      "nextlogon --check: what a run for record 1 would find; nothing is written\n"
      "\n"
      "STATUS.DAT\n"
      "  file: /board/STATUS.DAT\n"
      "  found: in the current directory\n"
      "  size: 5666 bytes\n"
      "  board name: \"THE BOARD\"\n"
      "  operator: \"JOE\"\n"
      "  telephone: \"555-1234\"\n"
      "  user list directory: \"/board/\"\n"
      "\n"
      "USER.LST\n"
      "  file: /board/USER.LST\n"
      "  size: 1786 bytes, 2 records of 893 bytes\n"
      "  record 1: caller \"Second\", start menu \"FILES\"\n"
      "\n"
      "STRTMEN.DAT\n"
      "  file: /board/STRTMEN.DAT\n"
      "  entries as the caller will see them (* the caller's present start menu):\n"
      "     1  \"Main menu\"  menu \"MAIN\"\n"
      "  *  2  \"Files\"  menu \"FILES\"\n"
      "\n"
      "Settings\n"
      "  idle limit: 300 s (NEXTLOGON_IDLE not set)\n"
      "  character set: cp437: the board's texts go out as stored (NEXTLOGON_CHARSET not set)\n"
      "  caller's link: standard input and output (NEXTLOGON_SOCKET not set)\n"
      "  telnet: not spoken: the caller's input is no TCP connection (NEXTLOGON_TELNET not set)\n"
      "  banner's pause: 2500 ms (NEXTLOGON_PAUSE_MS not set)\n"
      "  STATUS.DAT looked for: in the current directory, then along PATH \"/usr/bin:/bin\"\n"
      "  this report: the board's texts as stored (LC_ALL, LC_CTYPE and LANG not set)\n"
      "\n"
      "Outcome\n"
      "  a run would show these 2 entries and store the choice in record 1\n"
      "  not foreseen: what changes before the caller chooses (a disk that fills, another "
      "program changing the files) and the caller's link\n");
}

// Control characters are dropped and nothing takes their place: the tab in "555\t1234" leaves
// "5551234", without a space. The user list directory is left clean so that the check gets through
// to exit code 0.
TEST(Check, HeaderTextsAreShownAsTheCallerSeesThemAfterCleaning) {
  FakeHost host;
  AddFakeBoard(host, kUsers);
  host.files["/board/STATUS.DAT"].bytes =
      board::StatusRecordBytes({"/board/", "THE\x07 BOARD\x1b", "555\t1234", "J\x01OE"});
  RunOutcome r = RunDoorOn(host, {"--check"});
  EXPECT_EQ(r.exit_code, 0) << r.output;
  EXPECT_NE(r.output.find("  board name: \"THE BOARD\"\n"), std::string::npos) << r.output;
  EXPECT_NE(r.output.find("  operator: \"JOE\"\n"), std::string::npos) << r.output;
  EXPECT_NE(r.output.find("  telephone: \"5551234\"\n"), std::string::npos) << r.output;
}

// Works in two passes: a good check shows which call is the first write to standard output, then
// the same check on an equal board has that call fail. This relies on both checks making the same
// calls in the same order up to that point.
TEST(Check, AReportThatCannotBeWrittenEndsWithItsOwnError) {
  FakeHost host;
  AddFakeBoard(host, kUsers);
  RunOutcome good = RunDoorOn(host, {"--check"});
  ASSERT_EQ(good.exit_code, 0);
  size_t first_write = 0;
  // The bound is tested before the index is used. If no such write exists, the loop stops at the
  // size of the log and the ASSERT below ends the test, since a fault at that index would hit no
  // call of the good run.
  while (first_write < host.calls.size() &&
         (host.calls[first_write].op != Op::kWrite || host.calls[first_write].target != "stdout")) {
    ++first_write;
  }
  ASSERT_LT(first_write, host.calls.size());

  FakeHost failing;
  AddFakeBoard(failing, kUsers);
  // A full disk is an error of the report's own stream and ends the check with 101. The errno
  // matters: the next test has the same kind of write fail with EIO and expects 255, for a reader
  // that is gone.
  failing.fault = FaultWithErrno(first_write, ENOSPC);
  RunOutcome r = RunDoorOn(failing, {"--check"});
  EXPECT_EQ(r.exit_code, 101);
  // The first console line is there although the report failed, so it has to be written before the
  // report's first write.
  EXPECT_EQ(Untagged(r.console),
            "nextlogon --check: the console takes a run's lines\n"
            "nextlogon: cannot write the report to standard output: No space left on device "
            "(error 101)\n");
}

// A good check supplies the list of calls, and each index in it is then failed once, on a new
// board. A call added to the check is covered without a change here, but it must fit one of the
// branches below.
TEST(Check, EveryCallOfACheckFailedInTurn) {
  FakeHost good;
  AddFakeBoard(good, kUsers);
  ASSERT_EQ(RunDoorOn(good, {"--check"}).exit_code, 0);
  // Built from kUsers and not copied from a host, so the expected bytes do not depend on any check
  // having left them alone.
  const std::string list = board::UserListBytes(kUsers);
  for (size_t i = 0; i < good.calls.size(); ++i) {
    const Call& call = good.calls[i];
    const std::string where = "call " + std::to_string(i) + " " + call.ToString();
    FakeHost host;
    AddFakeBoard(host, kUsers);
    host.fault = FaultWithErrno(i, EIO);
    RunOutcome r = RunDoorOn(host, {"--check"});
    EXPECT_EQ(host.Bytes("/board/USER.LST"), list) << where;
    // The log of a failed check may be shorter than the good one, so the rule is applied to the
    // calls that were really made. The slash in "/USER.LST" fits because this board's directory is
    // always "/board/"; the table above leaves it out for "dataUSER.LST".
    for (const Call& made : host.calls) {
      EXPECT_EQ(made.for_writing, made.op == Op::kOpen && made.target.ends_with("/USER.LST"))
          << where;
    }
    // The order of the branches matters. They run from special to general: writes to standard
    // output must come before the branch for the other calls on stdout and stdin, which would
    // otherwise take them and expect 162 in place of 255.
    if (call.op == Op::kFileSize) {
      // Only the check asks for sizes; a run would not fail there.
      EXPECT_EQ(r.exit_code, 0) << where;
      EXPECT_NE(r.output.find("  size: unknown (Input/output error)\n"), std::string::npos)
          << where << "\n"
          << r.output;
    } else if (call.op == Op::kFullName && call.target == "/board/USER.LST") {
      // Only the check resolves the user list's name; it shows the board's
      // own form then.
      EXPECT_EQ(r.exit_code, 0) << where;
      EXPECT_NE(r.output.find("USER.LST\n  file: /board/USER.LST\n"), std::string::npos)
          << where << "\n"
          << r.output;
    } else if (call.op == Op::kLookup && call.target.ends_with("STATUS.DAT")) {
      // As in a run: a candidate that cannot be examined counts as missing,
      // and the sysop is told why.
      EXPECT_EQ(r.exit_code, 2) << where;
      EXPECT_NE(r.output.find("  a run would end with run-time error 2 at 0002:0010, finding "
                              "STATUS.DAT\n"),
                std::string::npos)
          << where << "\n"
          << r.output;
      // Error 2 is the same number as for a file that is simply missing, so the reason in the
      // brackets is all that tells the sysop of an I/O error.
      EXPECT_NE(r.output.find(": Input/output error): No such file or directory (error 2)\n"),
                std::string::npos)
          << where << "\n"
          << r.output;
    } else if (call.op == Op::kWrite && call.target == "stdout") {
      // An I/O error on the report's stream is its reader gone, as for a
      // caller: nothing more is written, and the console says so.
      EXPECT_EQ(r.exit_code, 255) << where;
      EXPECT_NE(Untagged(r.console).find("hung up (standard output: Input/output error)"),
                std::string::npos)
          << where << "\n"
          << Untagged(r.console);
    } else if (call.target == "stdout" || call.target == "stdin") {
      // The check's own streams: it ends the plain way, with the console line.
      EXPECT_EQ(r.exit_code, 162) << where;
      // Only the start of the message is checked, as the rest depends on which call on the stream
      // failed.
      EXPECT_NE(Untagged(r.console).find("cannot "), std::string::npos) << where;
    } else {
      // For the calls left over, the check still writes its report and foresees the failure as a
      // run's: EIO becomes run-time error 162, both in the report and as the exit code.
      EXPECT_EQ(r.exit_code, 162) << where;
      // The text stops at "at " because the place differs from call to call.
      EXPECT_NE(r.output.find("  a run would end with run-time error 162 at "), std::string::npos)
          << where << "\n"
          << r.output;
      EXPECT_NE(r.output.find("Input/output error (error 162)\n"), std::string::npos)
          << where << "\n"
          << r.output;
    }
  }
}

}  // namespace
}  // namespace nextlogon::testing
