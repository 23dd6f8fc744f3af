// The board's three files as a whole run meets them: finding, reading and
// writing back.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "door/door_state.h"
#include "testing/console_lines.h"
#include "testing/fake_board.h"
#include "testing/printable.h"

namespace nextlogon::testing {
namespace {

std::string UserList(size_t records) {
  std::vector<board::UserFields> users;
  for (size_t i = 0; i < records; ++i) users.push_back({"CALLER", "MAINMENU"});
  return board::UserListBytes(users);
}

// Each planted STATUS.DAT has its own SystemName, so the name the door ends up with tells which
// file it took. An empty `found` means failure, so a planted file must not have an empty name.
struct StatusSearch {
  const char* name;
  std::vector<std::pair<std::string, std::string>> files;  // path, SystemName ("/" = dir)
  std::vector<std::string> env;
  std::string found;  // SystemName read, or "" when the run ends with error 2
};

// Runs one search on `host`, whose current directory is `board` (named with
// its final separator, as STATUS.DAT names the home of USER.LST).
void CheckStatusSearch(FakeHost& host, const std::string& board, const StatusSearch& c) {
  host.AddFile(board + "USER.LST", UserList(1));
  host.AddFile(board + "STRTMEN.DAT", "Main\r\nMAIN\r\n");
  for (const auto& [path, system] : c.files) {
    if (system == "/") {
      host.AddDirectory(path);
    } else {
      // The record gives `board` as the user list's directory wherever it stands itself, so a
      // STATUS.DAT found on PATH leads to the same USER.LST, and the run can go on to exit code 0.
      host.AddFile(path, board::StatusRecordBytes({board, system, "1", "S"}));
    }
  }
  host.input = "1\r";
  RunOutcome r = RunDoorOn(host, {}, c.env);
  if (c.found.empty()) {
    EXPECT_EQ(r.exit_code, 2) << c.name;
    // The caller's output is compared whole: the report stands alone, with nothing before it. The
    // directory searched is told on the console.
    EXPECT_EQ(r.output, "Runtime error 002 at 0002:0010.\r\n") << c.name;
    // The console shows a drive-letter name as it is written.
    EXPECT_NE(
        Untagged(r.console).find("cannot find STATUS.DAT in the current directory " + board + " "),
        std::string::npos)
        << c.name << ": " << Untagged(r.console);
  } else {
    EXPECT_EQ(r.exit_code, 0) << c.name << ": " << Untagged(r.console);
    EXPECT_EQ(std::string(r.door->Status.SystemName.view()), c.found) << c.name;
  }
}

// Colons part the entries of PATH here. An exact STATUS.DAT beats the case forms beside it, unless
// it is a directory itself. Among case forms byte order decides: Status.dat comes before
// status.DAT because 'S' is 83 and 's' is 115. The variable must be spelled PATH, so path=/etc/bbs
// counts as unset.
TEST(StatusFileSearch, CurrentDirectoryFirstThenPath) {
  const StatusSearch cases[] = {
      {"current directory wins",
       {{"/board/STATUS.DAT", "HERE"}, {"/etc/bbs/STATUS.DAT", "PATH"}},
       {"PATH=/etc/bbs"},
       "HERE"},
      {"PATH unset: only the current directory", {{"/board/STATUS.DAT", "HERE"}}, {}, "HERE"},
      {"PATH unset and nothing here", {{"/etc/bbs/STATUS.DAT", "PATH"}}, {}, ""},
      {"first PATH entry that holds it",
       {{"/a/STATUS.DAT", "A"}, {"/b/STATUS.DAT", "B"}},
       {"PATH=/x:/b:/a"},
       "B"},
      {"entry with a final slash", {{"/etc/bbs/STATUS.DAT", "PATH"}}, {"PATH=/etc/bbs/"}, "PATH"},
      {"empty entries", {{"/x/STATUS.DAT", "X"}}, {"PATH=::/x:"}, "X"},
      {"a directory of that name is skipped",
       {{"/board/STATUS.DAT", "/"}, {"/etc/bbs/STATUS.DAT", "PATH"}},
       {"PATH=/etc/bbs"},
       "PATH"},
      {"lower-case name here", {{"/board/status.dat", "LOWER"}}, {}, "LOWER"},
      {"mixed-case name on PATH", {{"/etc/bbs/Status.Dat", "MIXED"}}, {"PATH=/etc/bbs"}, "MIXED"},
      {"of several case forms, the first in byte order",
       {{"/board/status.DAT", "SECOND"}, {"/board/Status.dat", "FIRST"}},
       {},
       "FIRST"},
      {"a case form that is a directory is passed over",
       {{"/board/STATUS.Dat", "/"}, {"/board/status.dat", "FILE"}},
       {},
       "FILE"},
      {"a directory under the exact name, the file in another case",
       {{"/board/STATUS.DAT", "/"}, {"/board/status.dat", "FILE"}},
       {},
       "FILE"},
      {"an exact name beats a case form",
       {{"/board/STATUS.DAT", "EXACT"}, {"/board/Status.dat", "CASE"}},
       {},
       "EXACT"},
      {"the variable's name is not case-folded in the environment",
       {{"/etc/bbs/STATUS.DAT", "PATH"}},
       {"path=/etc/bbs"},
       ""},
      {"found nowhere", {}, {"PATH=/usr/bin:/bin"}, ""},
  };
  for (const StatusSearch& c : cases) {
    FakeHost host;
    CheckStatusSearch(host, "/board/", c);
  }
}

// The same search on a platform with drive letters, in C:\BOARD, where
// drive D: stands in D:\NODE.
TEST(StatusFileSearch, WithDriveLetters) {
  const StatusSearch cases[] = {
      {"current directory wins",
       {{"C:\\BOARD\\STATUS.DAT", "HERE"}, {"C:\\BBS\\STATUS.DAT", "PATH"}},
       {"PATH=C:\\BBS"},
       "HERE"},
      {"entry without a final backslash",
       {{"C:\\BBS\\STATUS.DAT", "PATH"}},
       {"PATH=C:\\BBS"},
       "PATH"},
      {"entry with a final backslash",
       {{"C:\\BBS\\STATUS.DAT", "PATH"}},
       {"PATH=C:\\BBS\\"},
       "PATH"},
      {"entry with slashes", {{"C:\\BBS\\STATUS.DAT", "PATH"}}, {"PATH=C:/BBS/"}, "PATH"},
      {"a later entry", {{"D:\\X\\STATUS.DAT", "X"}}, {"PATH=C:\\NOWHERE;D:\\X;C:\\BBS"}, "X"},
      {"a bare drive is its current directory",
       {{"D:\\NODE\\STATUS.DAT", "NODE"}, {"D:\\STATUS.DAT", "ROOT"}},
       {"PATH=D:"},
       "NODE"},
      {"an empty entry is the current drive's root",
       {{"C:\\STATUS.DAT", "ROOT"}},
       {"PATH=;"},
       "ROOT"},
      {"two separators in a row", {{"C:\\STATUS.DAT", "ROOT"}}, {"PATH=C:\\X;;"}, "ROOT"},
      {"a separator at the very end adds no entry",
       {{"C:\\STATUS.DAT", "ROOT"}},
       {"PATH=C:\\X;"},
       ""},
      {"colons do not separate", {{"C:\\BBS\\STATUS.DAT", "PATH"}}, {"PATH=C:\\X:C:\\BBS"}, ""},
      {"a directory of that name is skipped",
       {{"C:\\BOARD\\STATUS.DAT", "/"}, {"C:\\BBS\\STATUS.DAT", "PATH"}},
       {"PATH=C:\\BBS"},
       "PATH"},
      {"the variable's name in any case",
       {{"C:\\BBS\\STATUS.DAT", "PATH"}},
       {"Path=C:\\BBS"},
       "PATH"},
      {"found nowhere", {}, {"PATH=C:\\BBS"}, ""},
  };
  for (const StatusSearch& c : cases) {
    FakeHost host;
    host.UseDriveLetters("C:\\BOARD");
    host.drive_directories['D'] = "D:\\NODE";
    CheckStatusSearch(host, "C:\\BOARD\\", c);
  }
}

// The memory platform refuses to open a read-only file for writing, as the USER.LST case further
// down shows with error 5. Exit code 0 therefore means that the door did not ask for write access.
TEST(StatusFileSearch, StatusFileIsOpenedForReadingOnly) {
  FakeHost host;
  AddFakeBoard(host, {{"A", "MAIN"}});
  host.files["/board/STATUS.DAT"].read_only = true;
  host.input = "1\r";
  RunOutcome r = RunDoorOn(host, {});
  EXPECT_EQ(r.exit_code, 0) << Untagged(r.console);
}

// Record 1 starts at byte 893 and its start menu at 825 within it, so the length byte is at 1718
// and the eight characters follow. Writing NEW over MAINMENU sets the length to 3 and replaces
// three characters, and the old NMENU stays behind them: the field reads 3, NEWNMENU.
TEST(UserList, WriteBackChangesOnlyTheStartMenuLengthAndCharacters) {
  FakeHost host;
  AddFakeBoard(host, {{"A", "MAINMENU"}, {"B", "MAINMENU"}, {"C", "MAINMENU"}}, {{"New", "NEW"}});
  host.input = "1\r";
  std::string before = host.Bytes("/board/USER.LST");
  RunOutcome r = RunDoorOn(host, {"1"});
  ASSERT_EQ(r.exit_code, 0) << Untagged(r.console);
  const std::string& after = host.Bytes("/board/USER.LST");
  ASSERT_EQ(after.size(), before.size());
  EXPECT_EQ(StartMenuField(after, 1), std::string("\x03"
                                                  "NEWNMENU"));
  for (size_t i = 0; i < after.size(); ++i) {
    if (i >= 893 + 825 && i < 893 + 825 + 4) continue;
    ASSERT_EQ(after[i], before[i]) << "byte " << i << " changed";
  }
  // Only the field went to the disk, and then it was synced.
  size_t writes = 0, syncs = 0;
  for (const Call& call : host.calls) {
    if (call.target != "/board/USER.LST") continue;
    writes += call.op == Op::kWrite;
    syncs += call.op == Op::kSync;
  }
  EXPECT_EQ(writes, 1u);
  EXPECT_EQ(syncs, 1u);
}

// The hook runs after the door has read the record and before it reads the answer. The door's own
// copy is then out of date, and writing it back whole would undo the other node's edits.
TEST(UserList, ChangesMadeMeanwhileToTheRestOfTheRecordSurvive) {
  FakeHost host;
  AddFakeBoard(host, {{"A", "MAIN"}, {"B", "MAIN"}});
  host.input = "2\r";
  // Another node edits the caller's record while the caller is choosing:
  // another field, and the name's letter case and blanks, as a board's
  // editor may leave them.
  host.before_input_read = [&host] {
    std::string& list = host.files["/board/USER.LST"].bytes;
    // The length byte goes from 1 to 2 and the name from B to a blank and b. The door still takes
    // it for the caller's name, so the choice is written. Three bytes replace three, which keeps
    // the later offsets.
    list.replace(893, 3, std::string("\x02 b"));
    // Byte 1193 of the list, outside both the name and the start menu, so a stale copy written
    // back would lose the Z.
    list[893 + 300] = 'Z';
  };
  RunOutcome r = RunDoorOn(host, {"1"});
  ASSERT_EQ(r.exit_code, 0) << Untagged(r.console);
  const std::string& after = host.Bytes("/board/USER.LST");
  EXPECT_EQ(after.substr(893, 3), std::string("\x02 b"));
  EXPECT_EQ(after[893 + 300], 'Z');
  EXPECT_EQ(StartMenuField(after, 1).substr(0, 6), std::string("\x05"
                                                               "FILES"));
}

// The board packs the list, or renames the record's user, while the caller
// chooses: the record at the caller's place is another user's, and the
// choice lands nowhere.
TEST(UserList, ARecordThatIsNoLongerTheCallersIsNotWritten) {
  // Each `change` edits the list in place. Dropping the first 893 bytes brings C's record to place
  // 1, where the run began with B's; the other case keeps the places and makes the name X.
  const struct Case {
    const char* name;
    void (*change)(std::string& list);
  } cases[] = {
      {"record 0 dropped, the later ones moved down",
       [](std::string& list) { list.erase(0, 893); }},
      {"the record's user renamed", [](std::string& list) { list.replace(893, 2, "\x01X"); }},
  };
  for (const Case& c : cases) {
    FakeHost host;
    AddFakeBoard(host, {{"A", "MAIN"}, {"B", "MAIN"}, {"C", "MAIN"}});
    host.input = "2\r";
    std::string changed;
    host.before_input_read = [&host, &c, &changed] {
      std::string& list = host.files["/board/USER.LST"].bytes;
      c.change(list);
      changed = list;
    };
    RunOutcome r = RunDoorOn(host, {"1"});
    EXPECT_EQ(r.exit_code, 100) << c.name << ": " << Untagged(r.console);
    EXPECT_NE(r.output.find("Runtime error 100 at 0002:0070."), std::string::npos)
        << c.name << ": " << Printable(r.output);
    EXPECT_NE(r.console.find("the record is no longer the caller's"), std::string::npos)
        << c.name << ": " << Untagged(r.console);
    EXPECT_TRUE(host.Bytes("/board/USER.LST") == changed) << c.name << ": the list was written";
  }
}

// A board altered by `prepare`, then run with `words` as the door's arguments. `exit_code` is also
// the number in the caller's report, and `console_has` follows the door's name on the console.
struct UserListFailure {
  const char* name;
  void (*prepare)(FakeHost& host);
  std::vector<std::string> words;
  int exit_code;
  std::string location;
  std::string console_has;
};

// The numbers mark edges. The three records take 2679 bytes, so record 3 is the first past the
// end; cut to 2678 bytes, the list leaves record 2 with 892 of its 893. Record 4809594 would start
// at byte 4294967442, which in 32 bits wraps to 146, inside the list, where a read would succeed
// with the wrong bytes; the door must give error 100 instead.
TEST(BoardFiles, EachFailureEndsWithItsNumberBeforeAnythingIsShown) {
  const UserListFailure cases[] = {
      {"STATUS.DAT shorter than a record",
       [](FakeHost& h) { h.files["/board/STATUS.DAT"].bytes.resize(5665); },
       {},
       100,
       "0002:0030",
       "cannot read record 0 of /board/STATUS.DAT"},
      {"USER.LST missing",
       [](FakeHost& h) { h.files.erase("/board/USER.LST"); },
       {},
       2,
       "0002:0050",
       "cannot open /board/USER.LST: No such file or directory (error 2)"},
      {"USER.LST read-only",
       [](FakeHost& h) { h.files["/board/USER.LST"].read_only = true; },
       {},
       5,
       "0002:0050",
       "cannot open /board/USER.LST"},
      {"USER.LST a directory",
       [](FakeHost& h) {
         h.files.erase("/board/USER.LST");
         h.AddDirectory("/board/USER.LST");
       },
       {},
       5,
       "0002:0050",
       "cannot open /board/USER.LST"},
      {"UserListDir without its final slash",
       [](FakeHost& h) {
         // The door joins directory and name as they are and adds no slash, so /board and USER.LST
         // give /boardUSER.LST, which does not exist.
         h.files["/board/STATUS.DAT"].bytes = board::StatusRecordBytes({"/board", "B", "1", "S"});
       },
       {},
       2,
       "0002:0050",
       "cannot open /boardUSER.LST"},
      {"STRTMEN.DAT a directory",
       [](FakeHost& h) {
         h.files.erase("/board/STRTMEN.DAT");
         h.AddDirectory("/board/STRTMEN.DAT");
       },
       {},
       5,
       "0002:0090",
       "cannot open /board/STRTMEN.DAT: Is a directory (error 5)"},
      {"a NUL byte in UserListDir is shown, not cut at",
       [](FakeHost& h) {
         // The length 6 is needed: built from the literal alone, the string would end at the NUL
         // after "da".
         h.files["/board/STATUS.DAT"].bytes =
             board::StatusRecordBytes({std::string("da\0ta/", 6), "B", "1", "S"});
       },
       {},
       3,
       "0002:0050",
       "cannot open da\\x00ta/USER.LST: Invalid file name (error 3)"},
      {"control bytes and backslashes on PATH are shown escaped",
       [](FakeHost& h) { h.files.erase("/board/STATUS.DAT"); },
       {},
       2,
       "0002:0010",
       "cannot find STATUS.DAT in the current directory /board/ or on PATH "
       "\"/x\\x1b[2J\\y\\x7f\": No such file or directory (error 2)"},
      {"STRTMEN.DAT missing",
       [](FakeHost& h) { h.files.erase("/board/STRTMEN.DAT"); },
       {},
       2,
       "0002:0090",
       "cannot open /board/STRTMEN.DAT"},
      {"record past the end",
       [](FakeHost&) {},
       {"3"},
       100,
       "0002:0060",
       "cannot read record 3 of /board/USER.LST"},
      {"a partial last record",
       [](FakeHost& h) { h.files["/board/USER.LST"].bytes.resize(3 * 893 - 1); },
       {"2"},
       100,
       "0002:0060",
       "cannot read record 2 of /board/USER.LST"},
      {"negative record", [](FakeHost&) {}, {"-1"}, 100, "0002:0060", "cannot read record -1 of"},
      {"a record that would wrap in 32 bits",
       [](FakeHost&) {},
       {"4809594"},
       100,
       "0002:0060",
       "cannot read record 4809594 of"},
  };
  for (const UserListFailure& c : cases) {
    FakeHost host;
    AddFakeBoard(host, {{"A", "MAIN"}, {"B", "MAIN"}, {"C", "MAIN"}});
    c.prepare(host);
    host.input = "1\r";
    std::string before =
        host.files.count("/board/USER.LST") ? host.Bytes("/board/USER.LST") : std::string();
    // PATH holds bytes 27 and 127 for the case whose message quotes it, which must show them as
    // \x1b and \x7f.
    RunOutcome r = RunDoorOn(host, c.words, {"PATH=/x\x1b[2J\\y\x7f"});
    EXPECT_EQ(r.exit_code, c.exit_code) << c.name;
    char report[64];
    std::snprintf(report, sizeof report, "Runtime error %03d at %s.\r\n", c.exit_code,
                  c.location.c_str());
    EXPECT_EQ(r.output, report) << c.name;
    EXPECT_NE(Untagged(r.console).find("nextlogon: " + c.console_has), std::string::npos)
        << c.name << ": " << Untagged(r.console);
    if (!before.empty()) {
      EXPECT_EQ(host.Bytes("/board/USER.LST"), before) << c.name;
    }
  }
}

// Two runs on boards set up alike. The first records the door's calls and yields the index of the
// first that asks for the current directory; the second fails the call at that index. The boards
// must match up to that call, or the index would hit a different one.
TEST(BoardFiles, WhenTheCurrentDirectoryCannotBeToldTheSysopIsToldWhy) {
  FakeHost recording;
  AddFakeBoard(recording, {{"A", "MAIN"}});
  recording.files.erase("/board/STATUS.DAT");
  RunDoorOn(recording, {});
  size_t at = 0;
  while (at < recording.calls.size() && recording.calls[at].op != Op::kCurrentDirectory) ++at;
  ASSERT_LT(at, recording.calls.size()) << "the message does not ask for the directory";

  FakeHost host;
  AddFakeBoard(host, {{"A", "MAIN"}});
  host.files.erase("/board/STATUS.DAT");
  host.fault = Fault{at, 5, false, "Permission denied"};
  RunOutcome r = RunDoorOn(host, {});
  // Still 2, for the missing STATUS.DAT: the failed directory call, number 5, changes the
  // console's wording and not the door's result.
  EXPECT_EQ(r.exit_code, 2);
  EXPECT_EQ(r.output, "Runtime error 002 at 0002:0010.\r\n");
  EXPECT_NE(Untagged(r.console).find("cannot find STATUS.DAT in the current directory (unknown: "
                                     "Permission denied) or on PATH"),
            std::string::npos)
      << Untagged(r.console);
}

TEST(BoardFiles, LongNamesAreUsedWhole) {
  // Cut to 79 characters, this name would open /board/aaaa...USER.L, or
  // another file altogether.
  std::string dir = "/board/" + std::string(150, 'a') + "/" + std::string(90, 'b') + "/";
  // The directory has 7 + 150 + 1 + 90 + 1 = 249 characters and the whole name 257, more than a
  // one-byte length can count, so neither a short limit nor a length byte may cut it.
  FakeHost host;
  AddFakeBoard(host, {{"A", "MAIN"}});
  host.files["/board/STATUS.DAT"].bytes = board::StatusRecordBytes({dir, "B", "1", "S"});
  host.files[dir + "USER.LST"] = host.files["/board/USER.LST"];
  host.input = "2\r";
  RunOutcome r = RunDoorOn(host, {});
  ASSERT_EQ(r.exit_code, 0) << Untagged(r.console);
  EXPECT_EQ(StartMenuField(host.Bytes(dir + "USER.LST"), 0).substr(0, 6), std::string("\x05"
                                                                                      "FILES"));
  EXPECT_EQ(host.Bytes("/board/USER.LST"), board::UserListBytes({{"A", "MAIN"}}));
}

// The exact names are erased once copied, so that only the case forms are left to find. The choice
// must then land in user.lst, the name the file really has.
TEST(BoardFiles, CaseFormsOfTheUserListAndMenuListAreFound) {
  FakeHost host;
  AddFakeBoard(host, {{"A", "MAIN"}});
  host.files["/board/user.lst"] = host.files["/board/USER.LST"];
  host.files.erase("/board/USER.LST");
  host.files["/board/StrtMen.Dat"] = host.files["/board/STRTMEN.DAT"];
  host.files.erase("/board/STRTMEN.DAT");
  host.input = "2\r";
  RunOutcome r = RunDoorOn(host, {});
  ASSERT_EQ(r.exit_code, 0) << Untagged(r.console);
  EXPECT_EQ(StartMenuField(host.Bytes("/board/user.lst"), 0).substr(0, 6), std::string("\x05"
                                                                                       "FILES"));
}

struct MenuCase {
  const char* name;
  std::string content;
  std::vector<std::pair<std::string, std::string>> entries;
};

// Lines go in pairs, description then menu name, and a missing second line gives an empty name. A
// carriage return ends a line and a line feed alone does not, so a file with line feeds alone is
// one long description. Menu names are cut to eight characters: MAINMENU2 becomes MAINMENU.
// Character 26 ends the file's text. An empty file still gives one entry, with both texts empty.
TEST(MenuList, LineFormsGiveTheseEntries) {
  std::vector<std::pair<std::string, std::string>> twenty, twenty_one_pairs;
  std::string twenty_text, twenty_one_text;
  for (int i = 1; i <= 21; ++i) {
    std::string d = "Menu " + std::to_string(i), m = "M" + std::to_string(i);
    if (i <= 20) {
      twenty.push_back({d, m});
      twenty_text += d + "\r\n" + m + "\r\n";
    }
    twenty_one_text += d + "\r\n" + m + "\r\n";
  }
  // An empty line after one pair begins a second entry, but after the twentieth pair it adds
  // nothing, the list being full.
  const MenuCase cases[] = {
      {"empty file", "", {{"", ""}}},
      {"odd number of lines", "Main\r\nMAIN\r\nFiles\r\n", {{"Main", "MAIN"}, {"Files", ""}}},
      {"a final empty line", "Main\r\nMAIN\r\n\r\n", {{"Main", "MAIN"}, {"", ""}}},
      {"a long menu name", "Main\r\nMAINMENU2\r\n", {{"Main", "MAINMENU"}}},
      {"no final line end", "Main\r\nMAIN", {{"Main", "MAIN"}}},
      {"character 26 ends the list",
       "Main\r\nMAIN\r\n\x1a"
       "Files\r\nFILES\r\n",
       {{"Main", "MAIN"}}},
      {"line feeds alone", "Main\nMAIN\nFiles\nFILES\n", {{"Main\nMAIN\nFiles\nFILES\n", ""}}},
      {"trailing spaces stay", "Main \r\nMAIN \r\n", {{"Main ", "MAIN "}}},
      {"control characters stay",
       "M\x07"
       "ain\r\nMAIN\r\n",
       {{"M\x07"
         "ain",
         "MAIN"}}},
      {"twenty entries", twenty_text, twenty},
      {"twenty entries and an empty line", twenty_text + "\r\n", twenty},
      {"twenty-one entries", twenty_one_text, twenty},
  };
  for (const MenuCase& c : cases) {
    FakeHost host;
    AddFakeBoard(host, {{"A", "MAIN"}});
    host.files["/board/STRTMEN.DAT"].bytes = c.content;
    host.input = "1\r";
    RunOutcome r = RunDoorOn(host, {});
    ASSERT_EQ(r.exit_code, 0) << c.name << ": " << Untagged(r.console);
    ASSERT_EQ(r.door->ChoiceCount, c.entries.size()) << c.name;
    for (size_t k = 0; k < c.entries.size(); ++k) {
      const MenuChoice& e = r.door->Menus.entries[k];
      EXPECT_EQ(std::string(e.Description.view()), c.entries[k].first)
          << c.name << ": entry " << k + 1;
      EXPECT_EQ(std::string(e.MenuName.view()), c.entries[k].second)
          << c.name << ": entry " << k + 1;
    }
    // The offer shows the count kept, so the file with twenty-one pairs must offer (1 to 20).
    std::string offer = "(1 to " + std::to_string(c.entries.size()) + ")";
    EXPECT_NE(r.output.find(offer), std::string::npos) << c.name;
  }
}

}  // namespace
}  // namespace nextlogon::testing
