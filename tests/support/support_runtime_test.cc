// The run-time services: numbers, command-line words, the line rules, the
// record files and the streams.
#include <gtest/gtest.h>

#if !defined(_WIN32)
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "support/runtime.h"
#include "support/screen_writer.h"
#include "support/streams.h"
#include "testing/fake_host.h"
#include "testing/printable.h"
#if !defined(_WIN32)
#include "testing/fresh_platform.h"
#endif

namespace nextlogon::testing {
namespace {

// The run-time services as a new run finds them.
void ResetSupport(RunContext& io, Host& host, const CommandLine& command_line = {}) {
  io = RunContext{};
  io.host = &host;
  ResetStreams(io);
  io.command_line = command_line;
  SplitCommandLine(io);
}

TEST(ParseNumber, AcceptsDecimalHexadecimalAndSigns) {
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
    EXPECT_EQ(n.value, c.value) << "text \"" << c.text << "\"";
    EXPECT_EQ(n.ok, c.ok) << "text \"" << c.text << "\"";
  }
}

class CommandLineWords {
 public:
  explicit CommandLineWords(std::vector<std::string> words) : storage_(std::move(words)) {
    storage_.insert(storage_.begin(), "nextlogon");
    for (auto& s : storage_) argv_.push_back(s.data());
    argv_.push_back(nullptr);
    ResetSupport(io_, host_, CommandLine{static_cast<int>(storage_.size()), argv_.data()});
  }
  const RunContext& io() const { return io_; }

 private:
  RunContext io_;
  FakeHost host_;
  std::vector<std::string> storage_;
  std::vector<char*> argv_;
};

TEST(ArgWord, SplitsOnBytesUpToSpaceWithoutQuoting) {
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
    EXPECT_EQ(ArgWord(line.io(), 1).view(), c.word1) << "argv " << joined;
    EXPECT_EQ(ArgWord(line.io(), 2).view(), c.word2) << "argv " << joined;
    EXPECT_EQ(ArgWord(line.io(), 3).view(), c.word3) << "argv " << joined;
  }
}

// The first words are found once; those past them where they stand.
TEST(ArgWord, WordsPastTheFirstFewAreFoundToo) {
  std::vector<std::string> argv;
  for (int i = 1; i <= CommandWords::kKept + 2; ++i) argv.push_back("w" + std::to_string(i));
  CommandLineWords line(argv);
  for (int n = 1; n <= CommandWords::kKept + 3; ++n) {
    std::string expected = n <= CommandWords::kKept + 2 ? "w" + std::to_string(n) : "";
    EXPECT_EQ(ArgWord(line.io(), n).view(), expected) << "word " << n << " of w1 to w10";
  }
}

// Reads `content` as a line file: each capacity in turn, then whether it
// is at its end.
struct LineCase {
  const char* name;
  std::string content;
  std::vector<size_t> capacities;
  std::vector<std::string> lines;
  bool at_end;
};

TEST(LineRules, ReadLinesAsTheBoardWroteThem) {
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
    RunContext io;
    ResetSupport(io, host);
    host.AddFile("/board/LINES", c.content);
    static LineFile file;
    OpenLineFile(io, file, "LINES");
    ASSERT_EQ(io.status.error, 0) << c.name;
    for (size_t i = 0; i < c.capacities.size(); ++i) {
      Text line = ReadLine(io, file.input, c.capacities[i]);
      EXPECT_EQ(std::string(line.view()), c.lines[i])
          << c.name << ": line " << i + 1 << " of \"" << Printable(c.content) << "\"";
    }
    EXPECT_EQ(AtEnd(io, file.input), c.at_end) << c.name;
    EXPECT_EQ(io.status.error, 0) << c.name;
  }
}

TEST(LineRules, TheLineFeedAfterEnterIsNotWaitedFor) {
  // An interactive caller sends "2\r" and then nothing: a reader that looked
  // for the line feed now would wait for a key that never comes.
  FakeHost host;
  RunContext io;
  ResetSupport(io, host);
  host.AddFile("/board/IN", "2\r");
  static LineFile file;
  OpenLineFile(io, file, "IN");
  size_t reads_before = host.calls.size();
  Text line = ReadLine(io, file.input, 255);
  EXPECT_EQ(line.view(), "2");
  // One read filled the buffer; none looked beyond the carriage return.
  EXPECT_EQ(host.calls.size() - reads_before, 1u);
  EXPECT_TRUE(file.input.skip_line_feed);
}

TEST(LineRules, AFailedReadIsPendingAndTheLineStops) {
  FakeHost host;
  RunContext io;
  ResetSupport(io, host);
  host.AddFile("/board/LINES", "abc\r\n");
  static LineFile file;
  OpenLineFile(io, file, "LINES");
  host.fault = Fault{host.calls.size(), 162, false, "Input/output error"};
  Text line = ReadLine(io, file.input, 255);
  EXPECT_EQ(line.view(), "");
  EXPECT_EQ(io.status.error, 162);
  EXPECT_EQ(io.status.name, "LINES");
}

TEST(LineRules, AMissingFileAndAClosedOne) {
  FakeHost host;
  RunContext io;
  ResetSupport(io, host);
  static LineFile file;
  OpenLineFile(io, file, "NOPE");
  EXPECT_EQ(io.status.error, 2);
  ResetSupport(io, host);
  ReadLine(io, file.input, 255);
  EXPECT_EQ(io.status.error, 103);
}

TEST(RecordFile, ReadsWholeRecordsAndNothingPastTheEnd) {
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
    RunContext io;
    ResetSupport(io, host);
    std::string bytes;
    for (size_t i = 0; i < c.file_size; ++i) bytes += static_cast<char>('a' + i % 26);
    host.AddFile("/board/REC", bytes);
    static RecordFile file;
    OpenRecordFile(io, file, "/board/REC", 10, Access::kReadWrite);
    ASSERT_EQ(io.status.error, 0) << c.name;
    SeekRecord(io, file, c.record);
    char buffer[10] = {};
    ReadRecord(io, file, buffer);
    EXPECT_EQ(io.status.error, c.result) << c.name;
    if (c.result == 0) {
      EXPECT_EQ(std::string(buffer, 10), bytes.substr(static_cast<size_t>(c.record) * 10, 10))
          << c.name;
    }
  }
}

TEST(RecordFile, OperationsOnAClosedFileGive103) {
  const struct {
    const char* name;
    void (*operation)(RunContext& io, RecordFile& file);
  } cases[] = {
      {"SeekRecord", [](RunContext& io, RecordFile& f) { SeekRecord(io, f, 0); }},
      {"ReadRecord",
       [](RunContext& io, RecordFile& f) {
         char buffer[4];
         ReadRecord(io, f, buffer);
       }},
      {"WriteRecordPart", [](RunContext& io, RecordFile& f) { WriteRecordPart(io, f, 0, "x", 1); }},
      {"SyncRecordFile", [](RunContext& io, RecordFile& f) { SyncRecordFile(io, f); }},
      {"CloseRecordFile", [](RunContext& io, RecordFile& f) { CloseRecordFile(io, f); }},
  };
  for (const auto& c : cases) {
    FakeHost host;
    RunContext io;
    ResetSupport(io, host);
    static RecordFile file;
    file.open = false;
    c.operation(io, file);
    EXPECT_EQ(io.status.error, 103) << c.name;
    EXPECT_TRUE(host.calls.empty()) << c.name << ": " << host.calls[0].ToString();
  }
}

#if !defined(_WIN32)
// A sparse file of records on the real file system, deleted with the test
// however it ends. Made, and looked at, by the test's own 64-bit calls
// (pwrite64 and the rest), which reach past 4 GiB whatever the build's
// large-file setting is.
class SparseFile {
 public:
  SparseFile() {
    const char* tmp = std::getenv("TMPDIR");
    dir_ = std::string(tmp != nullptr && *tmp != 0 ? tmp : "/tmp") + "/nextlogon-large-XXXXXX";
    if (mkdtemp(dir_.data()) == nullptr) {
      dir_.clear();
      return;
    }
    path_ = dir_ + "/USER.LST";
    fd_ = open(path_.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_LARGEFILE, 0644);
  }
  ~SparseFile() {
    if (fd_ >= 0) close(fd_);
    if (!path_.empty()) unlink(path_.c_str());
    if (!dir_.empty()) rmdir(dir_.c_str());
  }
  // "" when the file holds `size` bytes and takes no room for them; else
  // why not.
  std::string Grow(uint64_t size) {
    if (fd_ < 0) return "cannot make a file under " + dir_ + ": " + std::strerror(errno);
    if (ftruncate64(fd_, static_cast<off64_t>(size)) != 0) {
      return "cannot make a file of " + std::to_string(size) + " bytes in " + dir_ + ": " +
             std::strerror(errno);
    }
    struct stat64 st;
    if (fstat64(fd_, &st) != 0) return std::string("fstat: ") + std::strerror(errno);
    if (static_cast<uint64_t>(st.st_blocks) * 512 > (uint64_t{1} << 30)) {
      return "the file system of " + dir_ + " allocates a file's holes";
    }
    return "";
  }
  bool WriteAt(uint64_t position, const std::string& bytes) {
    return pwrite64(fd_, bytes.data(), bytes.size(), static_cast<off64_t>(position)) ==
           static_cast<ssize_t>(bytes.size());
  }
  std::string ReadAt(uint64_t position, size_t size) {
    std::string bytes(size, '\0');
    ssize_t n = pread64(fd_, bytes.data(), size, static_cast<off64_t>(position));
    bytes.resize(n > 0 ? static_cast<size_t>(n) : 0);
    return bytes;
  }
  uint64_t Size() {
    struct stat64 st;
    return fstat64(fd_, &st) == 0 ? static_cast<uint64_t>(st.st_size) : 0;
  }
  const std::string& path() const { return path_; }

 private:
  std::string dir_;
  std::string path_;
  int fd_ = -1;
};

// A user list of some 5 million callers holds records past 4 GiB. On a
// 32-bit system (armhf) only the build's large-file setting
// (_FILE_OFFSET_BITS=64 in CMakeLists.txt) gives the platform's calls
// 64-bit positions: without it the platform cannot open such a file, or
// reads and writes the record at its position cut to 32 bits, the decoy
// here. Where positions are 64 bits anyway (x86_64, aarch64) this test
// cannot show that setting lost; it runs for armhf under qemu-user.
TEST(RecordFile, ARecordPast4GiBOfARealSparseFileIsReadAndWrittenInPlace) {
  constexpr uint16_t kSize = 893;  // a user list's record
  constexpr int64_t kRecord = 4809594;
  constexpr uint64_t kPosition = static_cast<uint64_t>(kRecord) * kSize;  // 4 GiB + 146
  static_assert(kPosition > (uint64_t{1} << 32));
  constexpr uint64_t kCutTo32Bits = kPosition & 0xFFFFFFFFu;
  constexpr uint64_t kFileSize = kPosition + 2 * kSize;  // one more record after it
  SparseFile list;
  const std::string why_not = list.Grow(kFileSize);
  if (!why_not.empty()) GTEST_SKIP() << "no sparse file past 4 GiB: " << why_not;
  const std::string far = std::string(1, 4) + "FAR!" + std::string(kSize - 5, 'F');
  const std::string decoy = std::string(1, 5) + "DECOY" + std::string(kSize - 6, 'D');
  ASSERT_TRUE(list.WriteAt(kPosition, far)) << std::strerror(errno);
  ASSERT_TRUE(list.WriteAt(kCutTo32Bits, decoy)) << std::strerror(errno);

  Host& host = FreshPlatform();

  RunContext io;
  ResetSupport(io, host);
  static RecordFile file;
  OpenRecordFile(io, file, list.path().c_str(), kSize, Access::kReadWrite);
  ASSERT_EQ(io.status.error, 0) << list.path() << ": " << io.status.reason;
  SeekRecord(io, file, kRecord);
  char got[kSize] = {};
  ReadRecord(io, file, got);
  EXPECT_EQ(io.status.error, 0) << "record " << kRecord << ": " << io.status.reason;
  EXPECT_EQ(Printable(std::string(got, 12)), Printable(far.substr(0, 12)))
      << "record " << kRecord << " read at " << kPosition;
  EXPECT_TRUE(std::string(got, kSize) == far) << "record " << kRecord << " not read whole";

  // The start menu's field, written in place: only those bytes change.
  SeekRecord(io, file, kRecord);
  WriteRecordPart(io, file, 825, "\x03NEW", 4);
  EXPECT_EQ(io.status.error, 0) << "write at " << kPosition + 825 << ": " << io.status.reason;
  SyncRecordFile(io, file);
  EXPECT_EQ(io.status.error, 0) << "sync: " << io.status.reason;
  // The record after it is the last; the one after that is past the end.
  SeekRecord(io, file, kRecord + 2);
  ReadRecord(io, file, got);
  EXPECT_EQ(io.status.error, 100) << "record " << kRecord + 2 << " of a file of " << kFileSize;
  ClearIo(io);
  CloseRecordFile(io, file);
  EXPECT_EQ(io.status.error, 0) << "close: " << io.status.reason;

  std::string expected = far;
  expected.replace(825, 4, "\x03NEW");
  EXPECT_EQ(Printable(list.ReadAt(kPosition + 820, 12)), Printable(expected.substr(820, 12)))
      << "the field at " << kPosition + 825;
  EXPECT_TRUE(list.ReadAt(kPosition, kSize) == expected) << "record " << kRecord;
  EXPECT_EQ(Printable(list.ReadAt(kCutTo32Bits, 12)), Printable(decoy.substr(0, 12)))
      << "the bytes at " << kCutTo32Bits << ", where a 32-bit position lands";
  EXPECT_TRUE(list.ReadAt(kCutTo32Bits, kSize) == decoy) << "at " << kCutTo32Bits;
  EXPECT_EQ(list.Size(), kFileSize);
}
#endif

TEST(GetEnvValue, ValuesAreWholeAndNamesUpperCased) {
  std::string long_value(5000, 'p');
  std::vector<std::string> env = {"PAT=short", "PATH=" + long_value, "lower=no", "X="};
  std::vector<char*> envp;
  for (auto& s : env) envp.push_back(s.data());
  envp.push_back(nullptr);
  for (bool drive_letters : {false, true}) {
    FakeHost host;
    if (drive_letters) host.UseDriveLetters("C:\\BOARD");
    host.environment = envp.data();
    EXPECT_EQ(GetEnvValue(host, "PATH"), long_value);
    EXPECT_EQ(GetEnvValue(host, "path"), long_value);
    EXPECT_EQ(GetEnvValue(host, "PAT"), "short");
    // Only where names are the same in any case is "lower" the same as LOWER.
    EXPECT_EQ(GetEnvValue(host, "LOWER"), drive_letters ? "no" : "") << drive_letters;
    EXPECT_EQ(GetEnvValue(host, "X"), "");
    EXPECT_EQ(GetEnvValue(host, "MISSING"), "");
  }
}

// One pass gives each name what a look-up of its own gives, the first
// entry of a name among several included, and an empty value ends the
// search for its name as a set variable.
TEST(GetEnvValues, OnePassGivesWhatEachLookUpGives) {
  std::vector<std::string> env = {"PAT=short",   "Path=mixed", "PATH=first", "X=",
                                  "PATH=second", "X=later",    "NOEQUALS",   "LANG=C.UTF-8"};
  std::vector<char*> envp;
  for (auto& s : env) envp.push_back(s.data());
  envp.push_back(nullptr);
  const std::string_view names[] = {"PATH", "PAT", "X", "LANG", "MISSING", "NOEQUALS"};
  constexpr size_t kCount = sizeof names / sizeof names[0];
  for (bool drive_letters : {false, true}) {
    FakeHost host;
    if (drive_letters) host.UseDriveLetters("C:\\BOARD");
    host.environment = envp.data();
    std::string_view values[kCount];
    GetEnvValues(host, names, values, kCount);
    for (size_t i = 0; i < kCount; ++i) {
      EXPECT_EQ(values[i], GetEnvValue(host, names[i])) << names[i] << " " << drive_letters;
    }
    EXPECT_EQ(values[0], drive_letters ? "mixed" : "first") << drive_letters;
    EXPECT_EQ(values[2], "") << drive_letters;
  }
}

// A step of the tests' own: support knows no step of the door's.
constexpr FailurePoint kTestStep = {"0009:0050", "cannot open"};

// An ending of the tests' own (a run's is the door's): like a run's, it
// delivers what the caller was already sent before its report, and gives
// the error's number as the exit code.
int EndAsARunDoes(RunContext& io, const StepOutcome& outcome) {
  if (outcome.ok()) return 0;
  if (outcome.met.stop != Stop::kNone) {
    if (outcome.met.stop != Stop::kHangUp) DeliverPending(io);
    return 255;
  }
  DeliverPending(io);
  WriteToCaller(io, "Runtime error " + std::to_string(outcome.met.error) + " at " +
                        outcome.point->location + ".\r\n");
  return outcome.met.error;
}

TEST(Streams, ABufferedStreamDeliversIn128ByteBlocksAndACharacterDeviceEachStatement) {
  for (bool character_device : {false, true}) {
    FakeHost host;
    host.output_character_device = character_device;
    RunContext io;
    ResetSupport(io, host);
    ASSERT_TRUE(BindStandardStreams(io, kTestStep, kTestStep).ok());
    size_t writes_before = host.calls.size();
    Put(io, std::string(100, 'a'));
    EndWrite(io);
    std::string after_first = host.output;
    Put(io, std::string(100, 'b'));
    EndWrite(io);
    if (character_device) {
      EXPECT_EQ(after_first, std::string(100, 'a'));
      EXPECT_EQ(host.output, std::string(100, 'a') + std::string(100, 'b'));
      EXPECT_EQ(host.calls.size() - writes_before, 2u);
    } else {
      EXPECT_EQ(after_first, "");
      EXPECT_EQ(host.output, std::string(100, 'a') + std::string(28, 'b'));
      DeliverOutput(io);
      EXPECT_EQ(host.output.size(), 200u);
    }
  }
}

// What the caller was sent, write call by write call.
std::vector<std::string> WritesToCaller(const FakeHost& host) {
  std::vector<std::string> writes;
  for (size_t i = 0; i < host.calls.size(); ++i) {
    if (host.calls[i].op != Op::kWrite || host.calls[i].target != "stdout") continue;
    size_t from = host.calls[i].output_before;
    size_t to = i + 1 < host.calls.size() ? host.calls[i + 1].output_before : host.output.size();
    writes.push_back(host.output.substr(from, to - from));
  }
  return writes;
}

// Statements as lists of pieces; a piece "#N" is the number N.
using Statements = std::vector<std::vector<std::string>>;

struct Sent {
  std::vector<std::string> writes;
  int exit_code;
};

// The statements through the screen writer, or one by one as Put and
// EndWrite make them; the write call `failing` (counted from 0 after the
// streams are bound) fails with a full disk, if given.
Sent SendStatements(const Statements& statements, bool by_writer, bool character_device,
                    std::optional<size_t> failing = std::nullopt) {
  FakeHost host;
  host.output_character_device = character_device;
  auto owned = std::make_unique<RunContext>();
  RunContext& io = *owned;
  io.host = &host;
  ResetStreams(io);
  EXPECT_TRUE(BindStandardStreams(io, kTestStep, kTestStep).ok());
  if (failing) host.fault = Fault{host.calls.size() + *failing, 28, false, "No space left"};
  // A failure is pending from the write that met it on: whatever is put
  // after it is not sent, and the step's outcome tells it at the end.
  ScreenWriter screen(io, kTestStep, true);
  for (const auto& statement : statements) {
    for (const std::string& piece : statement) {
      bool number = piece.size() > 1 && piece[0] == '#';
      int64_t n = number ? std::stoll(piece.substr(1)) : 0;
      if (by_writer && number) screen.PutNumber(n);
      if (by_writer && !number) screen.Put(piece);
      if (!by_writer && number) PutNumber(io, n);
      if (!by_writer && !number) Put(io, piece);
    }
    if (by_writer) screen.End();
    if (!by_writer) EndWrite(io);
  }
  StepOutcome outcome = screen.Send();
  if (outcome.ok()) {
    DeliverOutput(io);
    outcome = TakeOutcome(io, kTestStep);
  }
  const int code = EndAsARunDoes(io, outcome);
  return Sent{WritesToCaller(host), code};
}

std::string Joined(const std::vector<std::string>& writes) {
  std::string joined;
  for (const std::string& w : writes) joined += "[" + Printable(w) + "]";
  return joined;
}

TEST(ScreenWriter, SendsTheWriteCallsOfItsStatementsOneByOne) {
  const std::string block(128, 'b');
  Statements many_short;
  for (int i = 0; i < 40; ++i) many_short.push_back({std::string(static_cast<size_t>(i % 9), 's')});
  Statements long_pieces;
  for (int i = 0; i < 3; ++i) long_pieces.push_back({"x"});
  long_pieces.push_back(std::vector<std::string>(10, std::string(50, 'p')));  // 500 in pieces
  long_pieces.push_back({"y", std::string(400, 'q'), "z"});  // one piece past the buffer
  long_pieces.push_back({"w"});
  const struct {
    const char* name;
    Statements statements;
  } cases[] = {
      {"more statements than the writer keeps ends of", many_short},
      {"statements over a block among short ones", {{"a"}, {std::string(200, 'l')}, {"b", "c"}}},
      {"blocks that fill the buffer exactly", {{block}, {block}, {block}, {"after"}}},
      {"a statement that fills a block exactly after one that does not",
       {{"12345"}, {std::string(123, 'e'), "abcde"}}},
      {"statements and pieces longer than the whole buffer", long_pieces},
      {"the next piece does not fit behind a begun statement",
       {{std::string(300, 'f')}, {std::string(50, 'g'), std::string(100, 'h')}, {"i"}}},
      {"empty statements and pieces", {{}, {"", "a", ""}, {}, {""}}},
      {"numbers", {{"[", "#7", "]"}, {"#42"}, {"#-5", "#100", "#123456789012"}}},
  };
  for (const auto& c : cases) {
    for (bool character_device : {false, true}) {
      Sent one_by_one = SendStatements(c.statements, false, character_device);
      Sent written = SendStatements(c.statements, true, character_device);
      EXPECT_EQ(Joined(written.writes), Joined(one_by_one.writes))
          << c.name << ", character device " << character_device;
      EXPECT_EQ(written.exit_code, 0) << c.name;
      // A failure at any of those calls leaves the same behind.
      for (size_t k = 0; k < one_by_one.writes.size(); ++k) {
        Sent reference = SendStatements(c.statements, false, character_device, k);
        Sent failed = SendStatements(c.statements, true, character_device, k);
        EXPECT_EQ(Joined(failed.writes), Joined(reference.writes))
            << c.name << ", character device " << character_device << ", write " << k << " fails";
        EXPECT_EQ(failed.exit_code, 28) << c.name << ", write " << k << " fails";
      }
    }
  }
}

TEST(ScreenWriter, AColorIsAStatementOfItsOwnOrAPieceOnlyWhenColorIsOn) {
  for (bool color : {false, true}) {
    FakeHost host;
    host.output_character_device = true;  // each statement a write call
    RunContext io = {};
    io.host = &host;
    ResetStreams(io);
    ASSERT_TRUE(BindStandardStreams(io, kTestStep, kTestStep).ok());
    ScreenWriter screen(io, kTestStep, color);
    screen.Color("\x1b[36m");
    screen.Put("a");
    screen.PutColor("\x1b[1;34m");
    screen.Put("b");
    screen.End();
    screen.InColor("\x1b[31m", "c");
    EXPECT_TRUE(screen.Send().ok()) << "colour " << color;
    std::vector<std::string> expected =
        color ? std::vector<std::string>{"\x1b[36m", "a\x1b[1;34mb", "\x1b[31m", "c"}
              : std::vector<std::string>{"ab", "c"};
    EXPECT_EQ(Joined(WritesToCaller(host)), Joined(expected)) << "colour " << color;
  }
}

}  // namespace
}  // namespace nextlogon::testing
