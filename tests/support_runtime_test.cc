// The run-time services: numbers, command-line words, the line rules, the
// record files and the run-time error report.
#include <gtest/gtest.h>

#include <iterator>
#include <string>
#include <vector>

#include "boardfiles/file_steps.h"
#include "door/endings.h"
#include "door/steps.h"
#include "fake_host.h"
#include "printable.h"
#include "support/runtime.h"

namespace nextlogon::testing {
namespace {

// The run-time services as a new run finds them.
void ResetSupport(const CommandLine& command_line = {}) {
  // The pending error, the streams and the command line are shared by the whole program, so what
  // one case leaves behind would show in the next. The tests set their host before calling this.
  ClearIo();
  ResetStreams();
  SetCommandLine(command_line);
}

TEST(ParseNumber, AcceptsDecimalHexadecimalAndSigns) {
  // Spaces are skipped in front but refused behind, and a tab is refused anywhere. A sign may
  // stand before the $. Hexadecimal fills all 32 bits, so $FFFFFFFF is -1, while decimal
  // 2147483648 is out of range. Leading zeros don't count towards the size: $000000001 is 1, but
  // $100000000 is refused.
  struct Case {
    std::string text;
    int32_t value;
    bool ok;
  } cases[] = {
      {"12", 12, true},
      {"  12", 12, true},
      {"12 ", 0, false},
      {"", 0, false},
      {"   ", 0, false},
      {"-5", -5, true},
      {"+7", 7, true},
      {"-", 0, false},
      {"+", 0, false},
      {"$1F", 31, true},
      {"$1f", 31, true},
      {"$0A", 10, true},
      {"$", 0, false},
      {"$FFFFFFFF", -1, true},
      {"$7FFFFFFF", 2147483647, true},
      {"$80000000", INT32_MIN, true},
      {"$100000000", 0, false},
      {"$000000001", 1, true},
      {"-$10", -16, true},
      {"$1G", 0, false},
      {"2147483647", 2147483647, true},
      {"2147483648", 0, false},
      {"-2147483647", -2147483647, true},
      {"99999999999", 0, false},
      {"0012", 12, true},
      {"7x", 0, false},
      {"1 2", 0, false},
      {"\t12", 0, false},
      {"- 5", 0, false},
      {"65537", 65537, true},
  };
  for (const Case& c : cases) {
    ParsedNumber n = ParseNumber(c.text);
    // Checked for refused text too: the value is then 0, not the part parsed so far.
    EXPECT_EQ(n.value, c.value) << "text \"" << c.text << "\"";
    EXPECT_EQ(n.ok, c.ok) << "text \"" << c.text << "\"";
  }
}

// Builds a program's argument list from the given words and installs it together with a host of
// its own. The run-time services are given pointers into this object, so it must stay alive, and
// must not be copied or moved, while ArgWord is in use.
class CommandLineWords {
 public:
  explicit CommandLineWords(std::vector<std::string> words) : storage_(std::move(words)) {
    // The program's name takes place 0, as in a real argv. It must go in before the pointers are
    // taken, because inserting moves the strings.
    storage_.insert(storage_.begin(), "nextlogon");
    for (auto& s : storage_) argv_.push_back(s.data());
    // The closing null is not counted: two words give a count of 3 and four pointers.
    argv_.push_back(nullptr);
    SetHost(&host_);
    ResetSupport(CommandLine{static_cast<int>(storage_.size()), argv_.data()});
  }

 private:
  FakeHost host_;
  std::vector<std::string> storage_;
  std::vector<char*> argv_;
};

TEST(ArgWord, SplitsOnBytesUpToSpaceWithoutQuoting) {
  // Any byte up to 32 separates words, and so does the border between two arguments; empty
  // arguments give no word. Quotes are plain characters. Bytes such as 0xff belong to words, so
  // the comparison with space must be unsigned. A word that isn't there reads as empty.
  struct Case {
    std::vector<std::string> argv;
    std::string word1, word2, word3;
  } cases[] = {
      {{}, "", "", ""},
      {{"12", "1"}, "12", "1", ""},
      {{"12\t1"}, "12", "1", ""},
      {{"  12  ", "", "1"}, "12", "1", ""},
      {{"\"a b\""}, "\"a", "b\"", ""},
      {{"a\x01"
        "b\x1f"
        "c"},
       "a",
       "b",
       "c"},
      {{"x", "y", "z", "w"}, "x", "y", "z"},
      {{"\xff\x80"}, "\xff\x80", "", ""},
  };
  for (const Case& c : cases) {
    CommandLineWords line(c.argv);
    std::string joined;
    for (const auto& w : c.argv) joined += "[" + Printable(w) + "]";
    EXPECT_EQ(ArgWord(1).view(), c.word1) << "argv " << joined;
    EXPECT_EQ(ArgWord(2).view(), c.word2) << "argv " << joined;
    EXPECT_EQ(ArgWord(3).view(), c.word3) << "argv " << joined;
  }
}

// Reads `content` as a line file: each capacity in turn, then whether it
// is at its end.
struct LineCase {
  const char* name;
  std::string content;
  // One ReadLine is made for each capacity, so `lines` needs an entry for each.
  std::vector<size_t> capacities;
  std::vector<std::string> lines;
  // Whether the file is at its end after just those reads, not after reading everything.
  bool at_end;
};

TEST(LineRules, ReadLinesAsTheBoardWroteThem) {
  // Longer than the 255 a line may keep: the last 45 characters are dropped with the line's end,
  // so the read after it gives "next" and not the leftover.
  std::string long_line(300, 'x');
  const LineCase cases[] = {
      {"crlf lines", "ab\r\ncd\r\n", {255, 255}, {"ab", "cd"}, true},
      {"cr alone ends a line", "ab\rcd", {255, 255}, {"ab", "cd"}, true},
      {"lf alone is a character", "ab\ncd\n", {255}, {"ab\ncd\n"}, true},
      {"last line without end", "ab\r\ncd", {255, 255}, {"ab", "cd"}, true},
      {"only one lf is skipped", "ab\r\n\ncd\r", {255, 255}, {"ab", "\ncd"}, true},
      {"empty line", "\r\n\r\nx", {255, 255, 255}, {"", "", "x"}, true},
      {"cut at capacity, rest skipped",
       long_line + "\r\nnext\r\n",
       {255, 255},
       {std::string(255, 'x'), "next"},
       true},
      {"capacity 8", "MAINMENU2\r\nX\r\n", {8, 8}, {"MAINMENU", "X"}, true},
      {"end-of-file character ends the data",
       "ab\x1a"
       "cd\r\n",
       {255},
       {"ab"},
       true},
      {"26 is never consumed", "\x1a\r\n", {255, 255}, {"", ""}, true},
      {"26 after a line",
       "ab\r\n\x1a"
       "cd\r\n",
       {255},
       {"ab"},
       true},
      {"reads past the end are empty", "", {255, 255}, {"", ""}, true},
      {"more to come", "a\r\nb\r\n", {255}, {"a"}, false},
      {"cr cr", "a\r\r\nb", {255, 255, 255}, {"a", "", "b"}, true},
      // Only the caller's input drops a NUL after a carriage return.
      {"nul after cr is a character here",
       std::string("a\r\0b\r", 5),
       {255, 255},
       {"a", std::string("\0b", 2)},
       true},
      {"longer than the buffer",
       std::string(200, 'y') + "\r\n" + std::string(130, 'z'),
       {255, 255},
       {std::string(200, 'y'), std::string(130, 'z')},
       true},
  };
  for (const LineCase& c : cases) {
    FakeHost host;
    SetHost(&host);
    ResetSupport();
    host.AddFile("/board/LINES", c.content);
    // One object serves all the cases, so opening must discard what the case before left in it,
    // such as its end of file or a line feed still to be skipped.
    static LineFile file;
    OpenLineFile(file, "LINES");
    // Stops the whole test, since lines read from a file that did not open would say nothing about
    // the rules.
    ASSERT_EQ(g_io.number, 0) << c.name;
    for (size_t i = 0; i < c.capacities.size(); ++i) {
      Text line = ReadLine(file.input, c.capacities[i]);
      EXPECT_EQ(std::string(line.view()), c.lines[i])
          << c.name << ": line " << i + 1 << " of \"" << Printable(c.content) << "\"";
    }
    // After "cd\r\n" the line feed has not yet been skipped when this is asked, so the end test
    // has to look past it to answer true.
    EXPECT_EQ(AtEnd(file.input), c.at_end) << c.name;
    // Reading at the end, or at the end-of-file character, gives empty lines and is not an error.
    EXPECT_EQ(g_io.number, 0) << c.name;
  }
}

TEST(LineRules, TheLineFeedAfterEnterIsNotWaitedFor) {
  // An interactive caller sends "2\r" and then nothing: a reader that looked
  // for the line feed now would wait for a key that never comes.
  FakeHost host;
  SetHost(&host);
  ResetSupport();
  host.AddFile("/board/IN", "2\r");
  static LineFile file;
  OpenLineFile(file, "IN");
  // Taken after the opening, so that only the calls made by ReadLine are counted.
  size_t reads_before = host.calls.size();
  Text line = ReadLine(file.input, 255);
  EXPECT_EQ(line.view(), "2");
  // One read filled the buffer; none looked beyond the carriage return.
  EXPECT_EQ(host.calls.size() - reads_before, 1u);
  // The flag hands the line feed on to the next read, which drops it if it has come.
  EXPECT_TRUE(file.input.skip_line_feed);
}

TEST(LineRules, AFailedReadIsPendingAndTheLineStops) {
  FakeHost host;
  SetHost(&host);
  ResetSupport();
  host.AddFile("/board/LINES", "abc\r\n");
  static LineFile file;
  OpenLineFile(file, "LINES");
  // The number of calls so far is the index of the next one, so the fault hits the read and not
  // the opening before it.
  host.fault = Fault{host.calls.size(), 162, false, "Input/output error"};
  Text line = ReadLine(file.input, 255);
  EXPECT_EQ(line.view(), "");
  EXPECT_EQ(g_io.number, 162);
  // The error carries the name as it was given to OpenLineFile, without the directory.
  EXPECT_EQ(g_io.name, "LINES");
}

TEST(LineRules, AMissingFileAndAClosedOne) {
  FakeHost host;
  SetHost(&host);
  ResetSupport();
  static LineFile file;
  OpenLineFile(file, "NOPE");
  EXPECT_EQ(g_io.number, 2);
  // Clears the 2 left by the failed opening, so the 103 can only come from reading a file that is
  // not open.
  ResetSupport();
  ReadLine(file.input, 255);
  EXPECT_EQ(g_io.number, 103);
}

TEST(RecordFile, ReadsWholeRecordsAndNothingPastTheEnd) {
  // Records are 10 bytes and counted from 0, so 30 bytes hold records 0 to 2. In 25 bytes record 2
  // has only 5 bytes and gives 100, as a read past the end does. For the largest record number the
  // byte offset would not fit 64 bits, and the result must still be 100.
  struct Case {
    const char* name;
    size_t file_size;
    int64_t record;
    int result;
  } cases[] = {
      {"first record", 30, 0, 0},        {"last whole record", 30, 2, 0},
      {"just past the end", 30, 3, 100}, {"a partial record", 25, 2, 100},
      {"negative", 30, -1, 100},         {"far past the end", 30, 4809594, 100},
      {"huge", 30, INT64_MAX, 100},
  };
  for (const Case& c : cases) {
    FakeHost host;
    SetHost(&host);
    ResetSupport();
    std::string bytes;
    // The letters repeat every 26 bytes, out of step with the records, so no two records are
    // alike: record 2 is "uvwxyzabcd". A read from the wrong place would show.
    for (size_t i = 0; i < c.file_size; ++i) bytes += static_cast<char>('a' + i % 26);
    host.AddFile("/board/REC", bytes);
    static RecordFile file;
    OpenRecordFile(file, "/board/REC", 10, Access::kReadWrite);
    ASSERT_EQ(g_io.number, 0) << c.name;
    SeekRecord(file, c.record);
    char buffer[10] = {};
    ReadRecord(file, buffer);
    // Seek and read are judged together: the number is the one pending after both, whichever of
    // them set it.
    EXPECT_EQ(g_io.number, c.result) << c.name;
    if (c.result == 0) {
      EXPECT_EQ(std::string(buffer, 10), bytes.substr(static_cast<size_t>(c.record) * 10, 10))
          << c.name;
    }
  }
}

TEST(RecordFile, OperationsOnAClosedFileGive103) {
  const struct {
    const char* name;
    // The lambdas capture nothing, so they convert to plain function pointers and fit one table.
    void (*operation)(RecordFile& file);
  } cases[] = {
      {"SeekRecord", [](RecordFile& f) { SeekRecord(f, 0); }},
      {"ReadRecord",
       [](RecordFile& f) {
         char buffer[4];
         ReadRecord(f, buffer);
       }},
      {"WriteRecordPart", [](RecordFile& f) { WriteRecordPart(f, 0, "x", 1); }},
      {"SyncRecordFile", [](RecordFile& f) { SyncRecordFile(f); }},
      {"CloseRecordFile", [](RecordFile& f) { CloseRecordFile(f); }},
  };
  for (const auto& c : cases) {
    FakeHost host;
    SetHost(&host);
    ResetSupport();
    static RecordFile file;
    file.open = false;
    c.operation(file);
    EXPECT_EQ(g_io.number, 103) << c.name;
    // A closed file must be refused before the host is asked for anything. The message is built
    // only when the check fails, so calls[0] is not touched while the list is empty.
    EXPECT_TRUE(host.calls.empty()) << c.name << ": " << host.calls[0].ToString();
  }
}

TEST(GetEnvValue, ValuesAreWholeAndNamesUpperCased) {
  std::string long_value(5000, 'p');
  // PAT stands before PATH so that a match on the start of a name alone would be caught. The 5000
  // characters show that a value is not cut to a line's 255.
  std::vector<std::string> env = {"PAT=short", "PATH=" + long_value, "lower=no", "X="};
  std::vector<char*> envp;
  for (auto& s : env) envp.push_back(s.data());
  // The host gets no count, so the list has to end with a null pointer.
  envp.push_back(nullptr);
  for (bool drive_letters : {false, true}) {
    FakeHost host;
    if (drive_letters) host.UseDriveLetters("C:\\BOARD");
    host.environment = envp.data();
    SetHost(&host);
    EXPECT_EQ(GetEnvValue("PATH"), long_value);
    // The name asked for is upper-cased first, so this finds PATH on both kinds of host.
    EXPECT_EQ(GetEnvValue("path"), long_value);
    EXPECT_EQ(GetEnvValue("PAT"), "short");
    // Only where names are the same in any case is "lower" the same as LOWER.
    EXPECT_EQ(GetEnvValue("LOWER"), drive_letters ? "no" : "") << drive_letters;
    // An empty value and a missing name both give "", so a caller cannot tell them apart.
    EXPECT_EQ(GetEnvValue("X"), "");
    EXPECT_EQ(GetEnvValue("MISSING"), "");
  }
}

// A step of the tests' own: support knows no step of the door's.
constexpr FailurePoint kTestStep = {"0009:0050", "cannot open"};

TEST(RunError, ReportsOnStandardOutputAndTellsTheSysop) {
  FakeHost host;
  SetHost(&host);
  ResetDoorState();
  RunEnding ending(g_door);
  // The ending is a local object passed by address, and it has to be in place before CheckIo,
  // which ends the run through it.
  SetEnding(&ending);
  BindConsole();
  BindStandardStreams(kTestStep, kTestStep);
  // Stays in the output buffer, to show below that the report comes after text already written and
  // does not overtake or lose it.
  Put("held");
  SetIoError(2, "No such file or directory", "/bbs/data/USER.LST");
  // Not a code the run can be expected to end with, so a CheckIo that returned normally would fail
  // the comparison.
  int code = -1;
  try {
    CheckIo(kTestStep);
  } catch (const ProcessExit& e) {
    code = e.code;
  }
  // The error number is also the exit code.
  EXPECT_EQ(code, 2);
  EXPECT_EQ(host.output, "heldRuntime error 002 at 0009:0050.\r\n");
  // The sysop's line is made of the step's own words, the file name and the system's message, with
  // the number unpadded; the caller's report pads it to three digits and names no file.
  EXPECT_EQ(host.console,
            "nextlogon: cannot open /bbs/data/USER.LST: No such file or directory (error 2)\n");
}

TEST(RunError, EveryStepHasItsOwnLocationOfTheReportsShape) {
  // The door's steps and the board files' together: one location each.
  const FailurePoint* steps[] = {
      &kShowBanner,      &kBindOutput,   &kBindInput,        &kShowHeader,       &kShowMenuList,
      &kAskSelection,    &kReadReply,    &kShowConfirmation, &kWriteCheckReport, &kFindStatus,
      &kOpenStatus,      &kReadStatus,   &kCloseStatus,      &kOpenUserList,     &kReadUserRecord,
      &kWriteUserRecord, &kSyncUserList, &kOpenMenuList,     &kReadMenuList};
  std::vector<std::string> seen;
  for (size_t i = 0; i < std::size(steps); ++i) {
    std::string location = steps[i]->location;
    // Must stop the test on a wrong length, because the loop below reads nine characters.
    ASSERT_EQ(location.size(), 9u) << location;
    for (size_t k = 0; k < 9; ++k) {
      char c = location[k];
      bool fits = k == 4 ? c == ':' : (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F');
      EXPECT_TRUE(fits) << "location " << location << " of step " << i;
    }
    // Compared only with the locations before it and then added, so each pair is checked once.
    for (const auto& other : seen) EXPECT_NE(other, location) << "step " << i;
    seen.push_back(location);
  }
}

TEST(Streams, ABufferedStreamDeliversIn128ByteBlocksAndACharacterDeviceEachStatement) {
  for (bool character_device : {false, true}) {
    FakeHost host;
    host.output_character_device = character_device;
    SetHost(&host);
    ResetSupport();
    BindStandardStreams(kTestStep, kTestStep);
    // Binding may call the host itself, so the count starts after it.
    size_t writes_before = host.calls.size();
    Put(std::string(100, 'a'));
    EndWrite(kTestStep);
    // A copy, because the second statement adds to the host's output.
    std::string after_first = host.output;
    Put(std::string(100, 'b'));
    EndWrite(kTestStep);
    if (character_device) {
      EXPECT_EQ(after_first, std::string(100, 'a'));
      EXPECT_EQ(host.output, std::string(100, 'a') + std::string(100, 'b'));
      // One call for each statement, with nothing held over between them.
      EXPECT_EQ(host.calls.size() - writes_before, 2u);
    } else {
      EXPECT_EQ(after_first, "");
      // The first 100 bytes don't fill a block. The second statement makes 200, so one block of
      // 128 goes out, 100 a's and 28 b's, and 72 bytes wait until DeliverOutput.
      EXPECT_EQ(host.output, std::string(100, 'a') + std::string(28, 'b'));
      DeliverOutput();
      EXPECT_EQ(host.output.size(), 200u);
    }
  }
}

}  // namespace
}  // namespace nextlogon::testing
