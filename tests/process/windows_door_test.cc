// The built nextlogon.exe run as a Windows board runs it: started with
// CreateProcess in the board's directory, its standard streams on pipes or
// files or a TCP socket, STATUS.DAT found through PATH with drive letters.
#include <gtest/gtest.h>
// Winsock's header stands apart, before windows.h.
#include <winsock2.h>
// then the rest of the API
#include <windows.h>

#include <cstddef>
#include <cstdio>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "host/errors.h"
#include "host/host.h"
#include "testing/board_writer.h"
#include "testing/console_lines.h"
#include "testing/drop_files.h"
#include "testing/example_screen.h"
#include "testing/printable.h"
#include "testing/windows_connection.h"
#include "version.h"

namespace nextlogon {
// The platform's console control handler, called here as the system calls
// it where wine cannot deliver the event (the console window closed).
BOOL WINAPI OnConsoleControl(DWORD event);
}  // namespace nextlogon

namespace nextlogon::testing {
namespace {

constexpr DWORD kPatienceMs = 30000;  // how long a test waits for the door to end
constexpr DWORD kPipeSize = 4096;     // the output pipe's room, where a test fills it

// Polls `ready` until it holds or `ms` have passed.
bool PollUntil(DWORD ms, const std::function<bool()>& ready) {
  ULONGLONG end = GetTickCount64() + ms;
  while (!ready()) {
    if (GetTickCount64() >= end) return false;
    Sleep(5);
  }
  return true;
}

std::string FullName(const std::string& name) {
  char out[4096];
  DWORD n = GetFullPathNameA(name.c_str(), sizeof out, out, nullptr);
  return n > 0 && n < sizeof out ? std::string(out, n) : name;
}

void RemoveTree(const std::string& dir) {
  WIN32_FIND_DATAA entry;
  HANDLE find = FindFirstFileA((dir + "\\*").c_str(), &entry);
  if (find != INVALID_HANDLE_VALUE) {
    do {
      std::string name = entry.cFileName;
      if (name == "." || name == "..") continue;
      std::string path = dir + "\\" + name;
      SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_NORMAL);
      if (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
        RemoveTree(path);
      } else {
        DeleteFileA(path.c_str());
      }
    } while (FindNextFileA(find, &entry));
    FindClose(find);
  }
  RemoveDirectoryA(dir.c_str());
}

// A fresh directory under `parent`, removed with what it holds afterwards.
class ScratchDir {
 public:
  explicit ScratchDir(const std::string& parent) {
    static unsigned counter = 0;
    for (;;) {
      dir_ =
          parent + "nl-" + std::to_string(GetCurrentProcessId()) + "-" + std::to_string(++counter);
      if (CreateDirectoryA(dir_.c_str(), nullptr)) break;
      if (GetLastError() != ERROR_ALREADY_EXISTS) {
        ADD_FAILURE() << "cannot create " << dir_ << ": error " << GetLastError();
        break;
      }
    }
  }
  ~ScratchDir() { RemoveTree(dir_); }
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;

  const std::string& dir() const { return dir_; }
  std::string Path(const std::string& name) const { return dir_ + "\\" + name; }
  void Write(const std::string& name, const std::string& bytes) const {
    EXPECT_TRUE(board::WriteWholeFile(Path(name), bytes)) << "write " << Path(name);
  }
  std::string Read(const std::string& name) const {
    std::string bytes;
    std::FILE* f = std::fopen(Path(name).c_str(), "rb");
    if (f == nullptr) return bytes;
    char block[4096];
    size_t n;
    while ((n = std::fread(block, 1, sizeof block, f)) > 0) bytes.append(block, n);
    std::fclose(f);
    return bytes;
  }

 private:
  std::string dir_;
};

// Whether the file system refuses to write `path` now. Under wine as root a
// read-only attribute only clears permission bits that root ignores.
bool RefusesWrites(const std::string& path) {
  HANDLE h = CreateFileA(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                         OPEN_EXISTING, 0, nullptr);
  if (h == INVALID_HANDLE_VALUE) return true;
  CloseHandle(h);
  return false;
}

std::string TempParent() {
  char tmp[MAX_PATH + 1];
  DWORD n = GetTempPathA(sizeof tmp, tmp);
  return n > 0 && n < sizeof tmp ? std::string(tmp, n) : std::string("C:\\");
}

struct Outcome {
  int exit_code = -1;
  DWORD milliseconds = 0;  // from the start to the end
  ULONGLONG ended_at = 0;  // GetTickCount64() when the end was seen
  std::string out;
  std::string err;
};

// What a reader thread has collected so far, for a test to look at while
// the door runs.
class Collected {
 public:
  void Add(const char* bytes, size_t n) {
    std::lock_guard<std::mutex> lock(mutex_);
    text_.append(bytes, n);
  }
  bool Has(const std::string& part) const {
    std::lock_guard<std::mutex> lock(mutex_);
    return text_.find(part) != std::string::npos;
  }
  std::string Text() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return text_;
  }

 private:
  mutable std::mutex mutex_;
  std::string text_;
};

// The door while it runs, for Options::during.
struct Running {
  DWORD pid = 0;
  HANDLE output = nullptr;  // the test's end of the door's output pipe
  const Collected* err = nullptr;
};

struct Options {
  std::string tail;  // the command line after the program's name, as given
  std::string cwd;
  std::string input;
  std::string input_file;   // standard input from this file instead of a pipe
  std::string output_file;  // standard output to this file instead of a pipe
  std::vector<std::string> env;
  bool input_stays_open = false;  // the caller stays, silent, until the door ends
  bool output_gone = false;       // the caller's side of the output closed from the start
  bool own_console = false;       // a console of the door's own, to press Ctrl-C on
  // Bytes put in the output pipe (of kPipeSize) before the door starts;
  // then nothing reads the output before the door has ended.
  size_t output_prefill = 0;
  // The same for the console (standard error), whose reader then reads
  // nothing before the door has ended: a log's reader that hung.
  size_t console_prefill = 0;
  // Standard input and output both on this handle (the caller's socket),
  // which stays the test's to close.
  HANDLE link = nullptr;
  // The door's ends of its input and output pipes hold only the right to
  // read or to write: such an end answers no question about the pipe, as
  // the ends wine makes of a Unix pipeline's pipes answer none.
  bool narrow_pipes = false;
  std::function<void(const Running&)> during;  // run while the door runs
};

HANDLE Inheritable(HANDLE h) {
  SetHandleInformation(h, HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT);
  return h;
}

// `end` exchanged for a copy of it that holds only `rights` beside the
// right to wait on it.
bool Narrow(HANDLE* end, DWORD rights) {
  HANDLE self = GetCurrentProcess();
  HANDLE copy = nullptr;
  if (!DuplicateHandle(self, *end, self, &copy, rights | SYNCHRONIZE, FALSE, 0)) {
    ADD_FAILURE() << "cannot narrow a pipe's end: error " << GetLastError();
    return false;
  }
  CloseHandle(*end);
  *end = copy;
  return true;
}

void Drain(HANDLE from, Collected* into) {
  char block[4096];
  DWORD n = 0;
  while (ReadFile(from, block, sizeof block, &n, nullptr) && n > 0) into->Add(block, n);
  CloseHandle(from);
}

// Starts the door as a board does and waits for its end.
Outcome RunDoor(const Options& o) {
  Outcome run;
  SECURITY_ATTRIBUTES sa = {sizeof sa, nullptr, FALSE};
  HANDLE in_read = nullptr, in_write = nullptr, out_read = nullptr, out_write = nullptr;
  HANDLE err_read = nullptr, err_write = nullptr;
  if (o.link != nullptr) {
    in_read = o.link;
  } else if (o.input_file.empty()) {
    if (!CreatePipe(&in_read, &in_write, &sa, 0)) return run;
  } else {
    in_read = CreateFileA(o.input_file.c_str(), GENERIC_READ, FILE_SHARE_READ, &sa, OPEN_EXISTING,
                          0, nullptr);
  }
  if (o.link != nullptr) {
    out_write = o.link;
  } else if (o.output_file.empty()) {
    if (!CreatePipe(&out_read, &out_write, &sa, o.output_prefill > 0 ? kPipeSize : 0)) return run;
  } else {
    out_write = CreateFileA(o.output_file.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &sa,
                            CREATE_ALWAYS, 0, nullptr);
  }
  if (!CreatePipe(&err_read, &err_write, &sa, o.console_prefill > 0 ? kPipeSize : 0)) return run;
  if (o.console_prefill > 0) {
    std::string fill(o.console_prefill, '.');
    DWORD n = 0;
    if (!WriteFile(err_write, fill.data(), static_cast<DWORD>(fill.size()), &n, nullptr) ||
        n != fill.size()) {
      ADD_FAILURE() << "cannot fill the console pipe: error " << GetLastError();
    }
  }
  if (o.narrow_pipes && (in_write == nullptr || out_read == nullptr)) {
    ADD_FAILURE() << "narrow pipes need pipes on both streams";
    return run;
  }
  if (o.narrow_pipes &&
      (!Narrow(&in_read, FILE_READ_DATA) || !Narrow(&out_write, FILE_WRITE_DATA))) {
    return run;
  }
  if (o.output_gone && out_read != nullptr) {
    CloseHandle(out_read);
    out_read = nullptr;
  }
  if (o.output_prefill > 0) {
    std::string fill(o.output_prefill, '.');
    DWORD n = 0;
    if (!WriteFile(out_write, fill.data(), static_cast<DWORD>(fill.size()), &n, nullptr) ||
        n != fill.size()) {
      ADD_FAILURE() << "cannot fill the output pipe: error " << GetLastError();
    }
  }

  STARTUPINFOA si;
  ZeroMemory(&si, sizeof si);
  si.cb = sizeof si;
  si.dwFlags = STARTF_USESTDHANDLES;
  si.hStdInput = Inheritable(in_read);
  si.hStdOutput = Inheritable(out_write);
  si.hStdError = Inheritable(err_write);

  std::string env_block;
  for (const std::string& e : o.env) env_block += e + '\0';
  if (const char* root = std::getenv("SystemRoot"))
    env_block += "SystemRoot=" + std::string(root) + '\0';
  env_block += '\0';
  std::string command = "\"" + FullName(NEXTLOGON_BINARY) + "\"" + o.tail;
  std::vector<char> command_line(command.begin(), command.end());
  command_line.push_back(0);

  PROCESS_INFORMATION pi;
  ULONGLONG start = GetTickCount64();
  BOOL started = CreateProcessA(nullptr, command_line.data(), nullptr, nullptr, TRUE,
                                o.own_console ? CREATE_NEW_CONSOLE : 0, env_block.data(),
                                o.cwd.empty() ? nullptr : o.cwd.c_str(), &si, &pi);
  if (o.link == nullptr) {
    CloseHandle(in_read);
    CloseHandle(out_write);
  }
  CloseHandle(err_write);
  if (!started) {
    ADD_FAILURE() << "cannot start " << command << ": error " << GetLastError();
    if (in_write) CloseHandle(in_write);
    if (out_read) CloseHandle(out_read);
    CloseHandle(err_read);
    return run;
  }
  Collected err;
  Collected out;
  std::thread err_reader;
  if (o.console_prefill == 0) err_reader = std::thread(Drain, err_read, &err);
  std::thread out_reader;
  bool read_output_now = out_read != nullptr && o.output_prefill == 0;
  if (read_output_now) out_reader = std::thread(Drain, out_read, &out);
  if (in_write != nullptr) {
    DWORD n = 0;
    if (!o.input.empty())
      WriteFile(in_write, o.input.data(), static_cast<DWORD>(o.input.size()), &n, nullptr);
    if (!o.input_stays_open) CloseHandle(in_write);  // the caller has said all there is
  }
  if (o.during) o.during(Running{pi.dwProcessId, out_read, &err});
  if (WaitForSingleObject(pi.hProcess, kPatienceMs) != WAIT_OBJECT_0) {
    ADD_FAILURE() << "the door did not end: " << command;
    TerminateProcess(pi.hProcess, 99);
    WaitForSingleObject(pi.hProcess, kPatienceMs);
  }
  run.ended_at = GetTickCount64();
  run.milliseconds = static_cast<DWORD>(run.ended_at - start);
  if (in_write != nullptr && o.input_stays_open) CloseHandle(in_write);
  DWORD code = 0;
  GetExitCodeProcess(pi.hProcess, &code);
  run.exit_code = static_cast<int>(code);
  CloseHandle(pi.hThread);
  CloseHandle(pi.hProcess);
  if (out_read != nullptr && !read_output_now) out_reader = std::thread(Drain, out_read, &out);
  if (!err_reader.joinable()) err_reader = std::thread(Drain, err_read, &err);
  err_reader.join();
  if (out_reader.joinable()) out_reader.join();
  run.out = out.Text();
  run.err = err.Text();
  return run;
}

// The test itself lets the Ctrl-C it sends pass by.
BOOL WINAPI LetItPass(DWORD event) { return event == CTRL_C_EVENT; }

// Ctrl-C on the door's own console, as the sysop presses it. Wine delivers
// it to a process of another console this way: attached to that console,
// to every process on it (the test lets it pass).
bool PressCtrlC(DWORD pid) {
  FreeConsole();
  if (!AttachConsole(pid)) return false;
  SetConsoleCtrlHandler(LetItPass, TRUE);
  BOOL sent = GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0);
  FreeConsole();
  return sent != 0;
}

DWORD BytesInPipe(HANDLE pipe) {
  DWORD n = 0;
  return PeekNamedPipe(pipe, nullptr, 0, nullptr, &n, nullptr) ? n : 0;
}

const char kBannerEnd[] = "that the next logon starts at.\r\n";
const char kKeyboardBreakLine[] =
    "nextlogon: ^C: a keyboard break ended the call; nothing written\n";

class WindowsDoor : public ::testing::Test {
 protected:
  WindowsDoor() : board_(TempParent()) {}
  void SetUp() override {
    board_.Write("STATUS.DAT", Status(board_.dir() + "\\", "THE BOARD"));
    board_.Write("USER.LST", board::UserListBytes({{"JOHN SMITH", "MAIN"}, {"SECOND", "MAIN"}}));
    board_.Write("STRTMEN.DAT", board::MenuListText(kExampleMenus));
    before_ = board_.Read("USER.LST");
  }
  static std::string Status(const std::string& user_list_dir, const std::string& system_name) {
    return board::StatusRecordBytes({user_list_dir, system_name, "555-1234", "JOE"});
  }
  Options OptionsFor(const std::string& tail, const std::string& input = "") const {
    Options o;
    o.tail = tail;
    o.cwd = board_.dir();
    o.input = input;
    o.env = {"NEXTLOGON_PAUSE_MS=0"};
    return o;
  }
  // USER.LST as it must be after record `n` chose "FILES": its length byte
  // and five characters, the rest of the field as it was.
  std::string ListAfterChoosingFiles(size_t n) const {
    std::string list = before_;
    list.replace(n * 893 + 825, 6,
                 "\x05"
                 "FILES");
    return list;
  }
  bool ListUnchanged() const { return board_.Read("USER.LST") == before_; }

  ScratchDir board_;
  std::string before_;
};

TEST_F(WindowsDoor, ExamplesByteForByteOverPipesAndTheFieldWrittenBack) {
  Outcome plain = RunDoor(OptionsFor(" 0", "2\r\n"));
  EXPECT_EQ(plain.exit_code, 0) << plain.err;
  EXPECT_EQ(Printable(plain.out), Printable(ExamplePlainScreen() + ExamplePlainConfirmation()));
  EXPECT_EQ(board_.Read("USER.LST"), ListAfterChoosingFiles(0));
  // The console is not a console here: plain lines, never on the caller's side.
  EXPECT_EQ(plain.err, "\r\nnextlogon " NEXTLOGON_VERSION
                       "\r\nStart menu door: the caller picks the menu\r\n"
                       "that the next logon starts at.\r\n");

  board_.Write("USER.LST", before_);
  Outcome ansi = RunDoor(OptionsFor(" 1 1", "x\r2\r"));
  EXPECT_EQ(ansi.exit_code, 0) << ansi.err;
  EXPECT_NE(ansi.out.find("Second"), std::string::npos) << Printable(ansi.out);
  EXPECT_EQ(board_.Read("USER.LST"), ListAfterChoosingFiles(1));

  board_.Write("USER.LST", before_);
  ansi = RunDoor(OptionsFor(" 0 1", "2\r"));
  EXPECT_EQ(ansi.exit_code, 0) << ansi.err;
  EXPECT_EQ(Printable(ansi.out), Printable(ExampleAnsiScreen() + ExampleAnsiConfirmation()));
}

// Pipes carry the screen as it is: a board that runs the door on pipes
// speaks telnet itself, if it speaks it at all, unless it asks the door to.
// Neither pipes as a launcher makes them nor ends that tell only that they
// are of a pipe's type and no socket of Winsock's (all a socket wine hands
// over tells too) are the caller's TCP connection.
TEST_F(WindowsDoor, PlainPipesCarryNoTelnetUnlessTheBoardSaysSo) {
  const std::string offer = "\xff\xfb\x01\xff\xfb\x03";  // IAC WILL ECHO, IAC WILL SGA
  const struct {
    const char* name;
    bool narrow;
    const char* setting;  // an environment entry, or nullptr
    bool telnet;
  } cases[] = {
      {"pipes as made", false, nullptr, false},
      {"ends that tell nothing", true, nullptr, false},
      {"ends that tell nothing, NEXTLOGON_TELNET=0", true, "NEXTLOGON_TELNET=0", false},
      {"ends that tell nothing, NEXTLOGON_TELNET=1", true, "NEXTLOGON_TELNET=1", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    board_.Write("USER.LST", before_);
    Options o = OptionsFor(" 0", "2\r\n");
    o.narrow_pipes = c.narrow;
    if (c.setting != nullptr) o.env.push_back(c.setting);
    Outcome r = RunDoor(o);
    EXPECT_EQ(r.exit_code, 0) << Untagged(r.err);
    EXPECT_EQ(board_.Read("USER.LST"), ListAfterChoosingFiles(0));
    if (!c.telnet) {
      EXPECT_EQ(Printable(r.out), Printable(ExamplePlainScreen() + ExamplePlainConfirmation()));
      continue;
    }
    // The reply's echo is the door's own on a telnet link.
    const std::string first = offer + ExamplePlainScreen();
    const std::string last = ExamplePlainConfirmation();
    EXPECT_EQ(Printable(r.out.substr(0, first.size())), Printable(first));
    ASSERT_GE(r.out.size(), first.size() + last.size()) << Printable(r.out);
    EXPECT_EQ(Printable(r.out.substr(r.out.size() - last.size())), Printable(last));
  }
}

TEST_F(WindowsDoor, StreamsOnFiles) {
  board_.Write("reply.txt", "2\r\n");
  Options o = OptionsFor(" 0");
  o.input_file = board_.Path("reply.txt");
  o.output_file = board_.Path("screen.txt");
  Outcome r = RunDoor(o);
  EXPECT_EQ(r.exit_code, 0) << Untagged(r.err);
  EXPECT_EQ(Printable(board_.Read("screen.txt")),
            Printable(ExamplePlainScreen() + ExamplePlainConfirmation()));
  EXPECT_EQ(board_.Read("USER.LST"), ListAfterChoosingFiles(0));
}

TEST_F(WindowsDoor, TheWordsAreTheRawCommandTailWithoutQuoting) {
  const struct {
    const char* tail;
    const char* caller;  // whose name the prompt shows
    bool ansi;
  } cases[] = {
      {" 1\t1", "Second", true},        {"  $01   1  ", "Second", true},
      {" \"1\" 1", "John Smith", true},  // a quote is part of the word: record 0
      {" 1 \"1\"", "Second", false},    {"", "John Smith", false},
  };
  for (const auto& c : cases) {
    Outcome r = RunDoor(OptionsFor(c.tail));
    EXPECT_EQ(r.exit_code, 255) << c.tail;
    EXPECT_NE(r.out.find(c.caller), std::string::npos) << c.tail << ": " << Printable(r.out);
    EXPECT_EQ(r.out.find('\x1b') != std::string::npos, c.ansi) << c.tail;
  }
}

TEST_F(WindowsDoor, EachFailureEndsWithItsNumber) {
  const struct {
    const char* name;
    void (*prepare)(const ScratchDir& board);
    const char* tail;
    int exit_code;
    const char* location;
    const char* console_has;  // after "nextlogon: "
  } cases[] = {
      {"STATUS.DAT missing", [](const ScratchDir& b) { DeleteFileA(b.Path("STATUS.DAT").c_str()); },
       " 0", 2, "0002:0010", "cannot find STATUS.DAT in the current directory "},
      {"USER.LST missing", [](const ScratchDir& b) { DeleteFileA(b.Path("USER.LST").c_str()); },
       " 0", 2, "0002:0050", "cannot open "},
      {"STRTMEN.DAT missing",
       [](const ScratchDir& b) { DeleteFileA(b.Path("STRTMEN.DAT").c_str()); }, " 0", 2,
       "0002:0090", "cannot open "},
      {"record past the end", [](const ScratchDir&) {}, " 2", 100, "0002:0060",
       "cannot read record 2 of "},
      {"USER.LST read-only",
       [](const ScratchDir& b) {
         SetFileAttributesA(b.Path("USER.LST").c_str(), FILE_ATTRIBUTE_READONLY);
       },
       " 0", 5, "0002:0050", "cannot open "},
      {"USER.LST a directory",
       [](const ScratchDir& b) {
         DeleteFileA(b.Path("USER.LST").c_str());
         CreateDirectoryA(b.Path("USER.LST").c_str(), nullptr);
       },
       " 0", 5, "0002:0050", "cannot open "},
      {"UserListDir without its final separator",
       [](const ScratchDir& b) { b.Write("STATUS.DAT", Status(b.dir(), "X")); }, " 0", 2,
       "0002:0050", "cannot open "},
  };
  std::string passed_over;  // the refusals this file system does not make
  for (const auto& c : cases) {
    ScratchDir board(TempParent());
    board.Write("STATUS.DAT", Status(board.dir() + "\\", "THE BOARD"));
    board.Write("USER.LST", before_);
    board.Write("STRTMEN.DAT", board::MenuListText(kExampleMenus));
    c.prepare(board);
    if (c.exit_code == 5 && !RefusesWrites(board.Path("USER.LST"))) {
      passed_over += std::string(passed_over.empty() ? "" : "; ") + c.name;
      continue;
    }
    Options o = OptionsFor(c.tail, "1\r");
    o.cwd = board.dir();
    Outcome r = RunDoor(o);
    EXPECT_EQ(r.exit_code, c.exit_code) << c.name << ": " << Untagged(r.err);
    char report[64];
    std::snprintf(report, sizeof report, "Runtime error %03d at %s.\r\n", c.exit_code, c.location);
    EXPECT_EQ(r.out, report) << c.name;
    EXPECT_NE(Untagged(r.err).find(std::string("nextlogon: ") + c.console_has), std::string::npos)
        << c.name << ": " << Untagged(r.err);
    EXPECT_NE(Untagged(r.err).find("(error " + std::to_string(c.exit_code) + ")\n"),
              std::string::npos)
        << c.name << ": " << Untagged(r.err);
    std::string list = board.Read("USER.LST");
    if (!list.empty()) {
      EXPECT_EQ(list, before_) << c.name;
    }
  }
  if (!passed_over.empty()) {
    GTEST_SKIP() << "this file system lets these be written: " << passed_over;
  }
}

TEST_F(WindowsDoor, AReadOnlyStatusFileIsRead) {
  ASSERT_TRUE(SetFileAttributesA(board_.Path("STATUS.DAT").c_str(), FILE_ATTRIBUTE_READONLY));
  // Where writes are refused, an open for writing would end the run with 5.
  if (!RefusesWrites(board_.Path("STATUS.DAT"))) {
    GTEST_SKIP() << "this file system lets a read-only STATUS.DAT be written";
  }
  Outcome r = RunDoor(OptionsFor(" 0", "2\r"));
  EXPECT_EQ(r.exit_code, 0) << Untagged(r.err);
  EXPECT_EQ(board_.Read("USER.LST"), ListAfterChoosingFiles(0));
}

// Another program holding a file open for reading while refusing writers:
// the door's STATUS.DAT open asks for reading only, so it still works;
// USER.LST it must write, and the sharing conflict is access denied.
TEST_F(WindowsDoor, AFileHeldByAnotherProgramAgainstWriters) {
  for (const char* held : {"STATUS.DAT", "USER.LST"}) {
    board_.Write("USER.LST", before_);
    HANDLE h = CreateFileA(board_.Path(held).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                           OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE) << held;
    Outcome r = RunDoor(OptionsFor(" 0", "2\r"));
    CloseHandle(h);
    bool status = std::string(held) == "STATUS.DAT";
    EXPECT_EQ(r.exit_code, status ? 0 : 5) << held << ": " << Untagged(r.err);
    if (!status) {
      EXPECT_EQ(r.out, "Runtime error 005 at 0002:0050.\r\n");
      EXPECT_TRUE(ListUnchanged());
    }
  }
}

TEST_F(WindowsDoor, AnInputThatEndsLeavesTheListAlone) {
  for (const char* input : {"", "9\r", "abc",
                            "\x1a"
                            "2\r"}) {
    Outcome r = RunDoor(OptionsFor(" 0", input));
    EXPECT_EQ(r.exit_code, 255) << Printable(input);
    EXPECT_EQ(r.out.find("Runtime error"), std::string::npos) << Printable(input);
    EXPECT_TRUE(ListUnchanged()) << Printable(input);
  }
}

// STATUS.DAT elsewhere than the current directory, found through PATH.
TEST_F(WindowsDoor, StatusFileFoundThroughPathWithDriveLetters) {
  DeleteFileA(board_.Path("STATUS.DAT").c_str());
  ScratchDir sys(TempParent());
  sys.Write("STATUS.DAT", Status(board_.dir() + "\\", "ON PATH"));
  std::string lower = sys.dir();
  for (char& c : lower) c = c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c;
  std::string slashes = sys.dir();
  for (char& c : slashes) c = c == '\\' ? '/' : c;
  std::string drive = board_.dir().substr(0, 2);  // "C:"

  const struct {
    std::string name;
    std::string path;
    std::string found;  // the board's name read, "" for none
  } cases[] = {
      {"a later entry", drive + "\\NOWHERE;" + sys.dir(), "ON PATH"},
      {"a final backslash", sys.dir() + "\\", "ON PATH"},
      {"lower case", lower, "ON PATH"},
      {"slashes", slashes, "ON PATH"},
      {"the name of the variable in any case", "", "ON PATH"},  // Path=
      {"found nowhere", drive + "\\NOWHERE;" + drive + "\\NOWHERE\\", ""},
      {"a colon-separated list is one entry", drive + "\\NOWHERE:" + sys.dir(), ""},
  };
  for (const auto& c : cases) {
    Options o = OptionsFor(" 0", "2\r");
    o.env.push_back(c.path.empty() ? "Path=" + sys.dir() : "PATH=" + c.path);
    Outcome r = RunDoor(o);
    if (c.found.empty()) {
      EXPECT_EQ(r.exit_code, 2) << c.name << ": " << Untagged(r.err);
      EXPECT_EQ(r.out, "Runtime error 002 at 0002:0010.\r\n") << c.name;
    } else {
      EXPECT_EQ(r.exit_code, 0) << c.name << ": " << Untagged(r.err);
      EXPECT_NE(r.out.find(c.found), std::string::npos) << c.name << ": " << Printable(r.out);
    }
  }
}

TEST_F(WindowsDoor, AnEmptyPathEntryIsTheRootOfTheCurrentDrive) {
  DeleteFileA(board_.Path("STATUS.DAT").c_str());
  std::string root = board_.dir().substr(0, 3);  // "C:\"
  std::string at_root = root + "STATUS.DAT";
  if (GetFileAttributesA(at_root.c_str()) != INVALID_FILE_ATTRIBUTES ||
      !board::WriteWholeFile(at_root, Status(board_.dir() + "\\", "AT THE ROOT"))) {
    GTEST_SKIP() << "cannot place " << at_root << " of our own";
  }
  const struct {
    std::string path;
    bool found;
  } cases[] = {
      {";", true},
      {root + "NOWHERE;;", true},
      {root + "NOWHERE;", false},  // a ";" at the very end adds no entry
  };
  for (const auto& c : cases) {
    Options o = OptionsFor(" 0", "2\r");
    o.env.push_back("PATH=" + c.path);
    Outcome r = RunDoor(o);
    EXPECT_EQ(r.exit_code, c.found ? 0 : 2) << c.path << ": " << Untagged(r.err);
    EXPECT_EQ(r.out.find("AT THE ROOT") != std::string::npos, c.found) << c.path;
  }
  DeleteFileA(at_root.c_str());
}

// "Z:" alone names the current directory of drive Z:, which a process
// inherits in the hidden variable "=Z:".
TEST_F(WindowsDoor, ADriveEntryIsThatDrivesCurrentDirectory) {
  DeleteFileA(board_.Path("STATUS.DAT").c_str());
  char other = 0;
  for (char d = 'Z'; d > 'C' && other == 0; --d) {
    const char root[] = {d, ':', '\\', 0};
    UINT type = GetDriveTypeA(root);
    if (d != board_.dir()[0] && (type == DRIVE_FIXED || type == DRIVE_REMOTE)) other = d;
  }
  if (other == 0) GTEST_SKIP() << "no second drive";
  const std::string other_root = std::string(1, other) + ":\\";
  ScratchDir sys(other_root + "tmp\\");
  if (GetFileAttributesA(sys.dir().c_str()) == INVALID_FILE_ATTRIBUTES) {
    GTEST_SKIP() << "cannot make a directory on " << other_root;
  }
  sys.Write("STATUS.DAT", Status(board_.dir() + "\\", "OTHER DRIVE"));
  Options o = OptionsFor(" 0", "2\r");
  o.env.push_back("=" + std::string(1, other) + ":=" + sys.dir());
  o.env.push_back("PATH=" + std::string(1, other) + ":");
  Outcome r = RunDoor(o);
  EXPECT_EQ(r.exit_code, 0) << Untagged(r.err);
  EXPECT_NE(r.out.find("OTHER DRIVE"), std::string::npos) << Printable(r.out);
}

// A pipe cannot be waited on with a time limit; the door's wait for a
// silent caller on one still ends at the limit, and nothing is written.
TEST_F(WindowsDoor, ASilentCallerOnAPipeTimesOut) {
  Options o = OptionsFor(" 0");
  o.env.push_back("NEXTLOGON_IDLE=1");
  o.input_stays_open = true;
  Outcome r = RunDoor(o);
  EXPECT_EQ(r.exit_code, 255) << Untagged(r.err);
  EXPECT_GE(r.milliseconds, 900u);
  EXPECT_LT(r.milliseconds, 10000u);
  EXPECT_NE(r.out.find("\r\nNo reply in time: back to the board.\r\n"), std::string::npos)
      << Printable(r.out);
  EXPECT_NE(Untagged(r.err).find("nextlogon: no reply from the caller in 1 s; nothing written\n"),
            std::string::npos)
      << Untagged(r.err);
  EXPECT_TRUE(ListUnchanged());
}

// The drop file's time left, here a second of it, ends the call of a
// silent caller on a pipe and of one whose pipe takes none of the screen;
// the idle limit is far off.
TEST_F(WindowsDoor, TheDropFilesTimeLeftEndsACallThatWaitsOnTheCaller) {
  board_.Write("DOOR.SYS",
               DoorSys({.name = "JOHN SMITH", .seconds = "1", .minutes = "0", .record = "1"}));
  for (bool stalled : {false, true}) {
    SCOPED_TRACE(stalled ? "the output pipe full" : "a silent caller");
    Options o = OptionsFor(" /D " + board_.dir());
    o.env.push_back("NEXTLOGON_IDLE=60");
    o.input_stays_open = true;
    if (stalled) o.output_prefill = kPipeSize;  // full: the first write waits
    Outcome r = RunDoor(o);
    EXPECT_EQ(r.exit_code, 255) << Untagged(r.err);
    EXPECT_GE(r.milliseconds, 900u);
    EXPECT_LT(r.milliseconds, 15000u);
    EXPECT_NE(Untagged(r.err).find("nextlogon: the caller's time ran out after 1 s (the drop "
                                   "file's time left); nothing written (record 0, node 5, "),
              std::string::npos)
        << Untagged(r.err);
    if (stalled) {
      EXPECT_EQ(r.out, std::string(kPipeSize, '.')) << Printable(r.out.substr(kPipeSize));
    } else {
      EXPECT_NE(r.out.find("\r\nYour time is up: back to the board.\r\n"), std::string::npos)
          << Printable(r.out);
    }
    EXPECT_TRUE(ListUnchanged());
  }
}

// The caller's side gone before the door writes: a hang-up, not an error.
TEST_F(WindowsDoor, AClosedOutputPipeIsAHangUp) {
  Options o = OptionsFor(" 0", "2\r");
  o.output_gone = true;
  Outcome r = RunDoor(o);
  EXPECT_EQ(r.exit_code, 255) << Untagged(r.err);
  EXPECT_NE(Untagged(r.err).find("nextlogon: the caller hung up (standard output: "),
            std::string::npos)
      << Untagged(r.err);
  EXPECT_NE(Untagged(r.err).find("); nothing written\n"), std::string::npos) << Untagged(r.err);
  EXPECT_EQ(Untagged(r.err).find("Runtime error"), std::string::npos) << Untagged(r.err);
  EXPECT_TRUE(ListUnchanged());
}

// A directory under a board file's name never stands in for the file: the
// search goes on along PATH.
TEST_F(WindowsDoor, ADirectoryNamedLikeTheStatusFileIsPassedBy) {
  ASSERT_TRUE(DeleteFileA(board_.Path("STATUS.DAT").c_str()));
  ASSERT_TRUE(CreateDirectoryA(board_.Path("STATUS.DAT").c_str(), nullptr));
  ScratchDir elsewhere(TempParent());
  elsewhere.Write("STATUS.DAT", Status(board_.dir() + "\\", "ON PATH"));
  Options o = OptionsFor(" 0", "2\r");
  o.env.push_back("PATH=" + elsewhere.dir());
  Outcome r = RunDoor(o);
  EXPECT_EQ(r.exit_code, 0) << Untagged(r.err);
  EXPECT_EQ(board_.Read("USER.LST"), ListAfterChoosingFiles(0));
}

std::string Upper(std::string s) {
  for (char& c : s) c = c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c;
  return s;
}

// The check names the files by the full names a run opens them by, and
// tells which entry of PATH held STATUS.DAT; it changes nothing.
TEST_F(WindowsDoor, TheCheckNamesTheFilesAsARunFindsThem) {
  ScratchDir elsewhere(TempParent());
  elsewhere.Write("STATUS.DAT", Status(board_.dir() + "\\", "ON PATH"));
  ASSERT_TRUE(DeleteFileA(board_.Path("STATUS.DAT").c_str()));
  Options o = OptionsFor(" --check 1");
  o.env.push_back("PATH=C:\\NOWHERE;" + elsewhere.dir());
  Outcome r = RunDoor(o);
  EXPECT_EQ(r.exit_code, 0) << Untagged(r.err) << r.out;
  const std::string want[] = {
      "  file: " + Upper(elsewhere.Path("STATUS.DAT")) + "\n",
      "  found: in entry 2 of PATH",
      "  board name: \"ON PATH\"\n",
      "  file: " + Upper(board_.Path("USER.LST")) + "\n",
      "  record 1: caller \"Second\", start menu \"MAIN\"\n",
      "  file: " + Upper(board_.Path("STRTMEN.DAT")) + "\n",
      "  a run would show these 2 entries and store the choice in record 1\n",
  };
  for (const std::string& line : want) {
    EXPECT_NE(r.out.find(line), std::string::npos) << line << "in:\n" << r.out;
  }
  EXPECT_TRUE(ListUnchanged());
}

// A menu list whose screen is many blocks long, so that a caller who reads
// nothing fills the pipe with it.
Menus LongMenus() {
  Menus menus;
  for (int i = 1; i <= 20; ++i) {
    menus.push_back({"Menu number " + std::to_string(i) + " with a long description of it",
                     "MENU" + std::to_string(i)});
  }
  return menus;
}

// A console whose reader hung (a full pipe nobody reads) does not hold the
// caller: its wait ends within the idle limit, here a second, as a failure
// of the banner's write.
TEST_F(WindowsDoor, AConsoleThatTakesNothingEndsTheRunAtTheBanner) {
  Options o = OptionsFor(" 0");
  o.input = "2\r";
  o.env.push_back("NEXTLOGON_IDLE=1");
  o.console_prefill = kPipeSize;
  Outcome r = RunDoor(o);
  EXPECT_EQ(r.exit_code, 160) << Untagged(r.err);
  EXPECT_EQ(r.out, "Runtime error 160 at 0001:0010.\r\n") << Printable(r.out);
  EXPECT_LT(r.milliseconds, 15000u);  // wine takes its time to start the door and to cancel
}

// The sysop's Ctrl-C while the door is blocked writing to a caller who
// takes nothing: the blocked write is cancelled and the run ends at once,
// with the keyboard's line, having written nothing.
TEST_F(WindowsDoor, CtrlCWhileAWriteIsBlockedOnAFullPipe) {
  board_.Write("STRTMEN.DAT", board::MenuListText(LongMenus()));
  Outcome whole = RunDoor(OptionsFor(" 0"));  // the screen when it all goes
  ASSERT_GT(whole.out.size(), 1000u) << Printable(whole.out);

  Options o = OptionsFor(" 0");
  o.input_stays_open = true;
  o.own_console = true;
  o.output_prefill = kPipeSize - 200;  // the screen's first blocks fit, a later one does not
  bool writing = false;
  bool pressed = false;
  ULONGLONG pressed_at = 0;
  o.during = [&](const Running& run) {
    // Some of the screen is in: the door's next blocks find no room.
    writing = PollUntil(kPatienceMs, [&] { return BytesInPipe(run.output) > o.output_prefill; });
    if (!writing) return;
    pressed = PressCtrlC(run.pid);
    pressed_at = GetTickCount64();
  };
  Outcome r = RunDoor(o);
  ASSERT_TRUE(writing) << "the door wrote nothing: " << Untagged(r.err);
  ASSERT_TRUE(pressed) << "Ctrl-C could not be sent: error " << GetLastError();
  EXPECT_EQ(r.exit_code, 255) << Untagged(r.err);
  EXPECT_LT(r.ended_at - pressed_at, 5000u) << Untagged(r.err);
  EXPECT_NE(Untagged(r.err).find(kKeyboardBreakLine), std::string::npos) << Untagged(r.err);
  ASSERT_GE(r.out.size(), o.output_prefill);
  EXPECT_EQ(r.out.substr(0, o.output_prefill), std::string(o.output_prefill, '.'));
  // What went is the start of the screen, as far as the pipe took it.
  std::string went = r.out.substr(o.output_prefill);
  EXPECT_LT(went.size(), whole.out.size()) << Printable(went);
  EXPECT_EQ(Printable(went), Printable(whole.out.substr(0, went.size())));
  EXPECT_TRUE(ListUnchanged());
}

// Ctrl-C during the banner's pause ends the pause and the run at once.
TEST_F(WindowsDoor, CtrlCCutsTheBannersPause) {
  Options o = OptionsFor(" 0", "2\r");
  o.env = {"NEXTLOGON_PAUSE_MS=20000"};
  o.own_console = true;
  bool paused = false;
  bool pressed = false;
  ULONGLONG pressed_at = 0;
  o.during = [&](const Running& run) {
    paused = PollUntil(kPatienceMs, [&] { return run.err->Has(kBannerEnd); });
    if (!paused) return;
    pressed = PressCtrlC(run.pid);
    pressed_at = GetTickCount64();
  };
  Outcome r = RunDoor(o);
  ASSERT_TRUE(paused) << "no banner: " << Untagged(r.err);
  ASSERT_TRUE(pressed) << "Ctrl-C could not be sent: error " << GetLastError();
  EXPECT_EQ(r.exit_code, 255) << Untagged(r.err);
  EXPECT_LT(r.ended_at - pressed_at, 5000u) << Untagged(r.err);
  EXPECT_NE(Untagged(r.err).find(kBannerEnd + std::string(kKeyboardBreakLine)), std::string::npos)
      << Untagged(r.err);
  EXPECT_EQ(r.out, "");  // the caller's streams come after the banner
  EXPECT_TRUE(ListUnchanged());
}

// A caller whose side takes nothing holds the door no longer than the idle
// limit, though the door is blocked writing, not waiting for a reply; the
// idle line goes only as far as it goes at once: nowhere.
TEST_F(WindowsDoor, TheIdleLimitBoundsAWriteTheCallerDoesNotTake) {
  Options o = OptionsFor(" 0");
  o.env.push_back("NEXTLOGON_IDLE=1");
  o.input_stays_open = true;
  o.output_prefill = kPipeSize;  // full: the first write waits
  Outcome r = RunDoor(o);
  EXPECT_EQ(r.exit_code, 255) << Untagged(r.err);
  EXPECT_GE(r.milliseconds, 900u);
  EXPECT_LT(r.milliseconds, 10000u);
  EXPECT_NE(Untagged(r.err).find("nextlogon: no reply from the caller in 1 s; nothing written\n"),
            std::string::npos)
      << Untagged(r.err);
  EXPECT_EQ(r.out, std::string(kPipeSize, '.')) << Printable(r.out.substr(kPipeSize));
  EXPECT_TRUE(ListUnchanged());
}

// ---- the platform itself, in the test's own process
//
// A case that delivers a break runs in a process of its own (a death test):
// the platform stays on its way out afterwards. What wine cannot deliver,
// the console window closed, comes through the handler's entry point, on a
// thread of its own as the system calls it; the system's end of the process
// when the handler returns is done by that thread too.

constexpr UINT kSystemsEnd = 0xC000013A;  // the code a process ended by its console has

void DeliverAsTheSystemDoes(DWORD event, HANDLE entered) {
  std::thread([event, entered] {
    if (entered != nullptr) SetEvent(entered);
    OnConsoleControl(event);
    ::ExitProcess(kSystemsEnd);
  }).detach();
}

// How the death tests' lines name a stop and a break's cause.
template <typename T>
struct Named {
  T value;
  const char* name;
};

constexpr Named<Stop> kStopNames[] = {{Stop::kNone, "none"},
                                      {Stop::kBreak, "break"},
                                      {Stop::kHangUp, "hang-up"},
                                      {Stop::kIdle, "idle"},
                                      {Stop::kDeadline, "deadline"}};

constexpr Named<BreakCause> kCauseNames[] = {{BreakCause::kKeyboard, "keyboard"},
                                             {BreakCause::kSighup, "line hung up"},
                                             {BreakCause::kTerminate, "board ended"},
                                             {BreakCause::kQuit, "quit"}};

template <typename T, size_t N>
const char* NameIn(const Named<T> (&names)[N], T value) {
  for (const Named<T>& n : names) {
    if (n.value == value) return n.name;
  }
  return "?";
}

// One line on standard error per result, for the death test to match.
void Tell(const char* what, const HostResult& r) {
  if (r.stop == Stop::kBreak) {
    std::fprintf(stderr, "%s: error %d, break by %s: %s\n", what, r.error,
                 NameIn(kCauseNames, r.cause), r.reason != nullptr ? r.reason : "-");
  } else {
    std::fprintf(stderr, "%s: error %d, stop %s\n", what, r.error, NameIn(kStopNames, r.stop));
  }
  std::fflush(stderr);
}

// Closing the window while the door waits: the pause ends with the break,
// and the process ends with the door's own code, not the system's.
TEST(WindowsPlatformDeathTest, AClosedWindowWaitsForTheDoorsOwnExit) {
  EXPECT_EXIT(
      {
        Host& host = PlatformHost();
        DeliverAsTheSystemDoes(CTRL_CLOSE_EVENT, nullptr);
        Tell("pause", host.Pause(20000));
        host.Exit(255);
      },
      ::testing::ExitedWithCode(255),
      "^pause: error 0, break by line hung up: the console window was closed\n$");
}

// Closing the window during the write-back: the field and its flush finish,
// the close comes with the release (or, had it come only just after, with
// the next call), and the exit is the door's: 0, the choice stored.
TEST(WindowsPlatformDeathTest, AClosedWindowWaitsForTheWriteBackAndItsFlush) {
  const std::string path = TempParent() + "nl-closed-during-write-back.lst";
  EXPECT_EXIT(
      {
        ASSERT_TRUE(board::WriteWholeFile(path, std::string(893, ' ')));
        Host& host = PlatformHost();
        int handle = -1;
        Tell("open", host.Open(path.c_str(), Access::kReadWrite, &handle));
        HANDLE entered = CreateEventA(nullptr, TRUE, FALSE, nullptr);
        Tell("hold", host.HoldBreaks(true));
        DeliverAsTheSystemDoes(CTRL_CLOSE_EVENT, entered);
        WaitForSingleObject(entered, INFINITE);
        size_t done = 0;
        Tell("write", host.Write(handle, 825,
                                 "\x05"
                                 "FILES",
                                 6, &done));
        Tell("sync", host.Sync(handle));
        HostResult released = host.HoldBreaks(false);
        if (!released.stopped()) released = host.Pause(20000);
        Tell("close", released);
        host.Close(handle);
        host.Exit(0);
      },
      ::testing::ExitedWithCode(0),
      "^open: error 0, stop none\nhold: error 0, stop none\nwrite: error 0, stop none\n"
      "sync: error 0, stop none\nclose: error 0, break by line hung up: the console window "
      "was closed\n$");
  std::FILE* f = std::fopen(path.c_str(), "rb");
  ASSERT_NE(f, nullptr) << path;
  char record[893];
  size_t n = std::fread(record, 1, sizeof record, f);
  std::fclose(f);
  DeleteFileA(path.c_str());
  ASSERT_EQ(n, sizeof record);
  EXPECT_EQ(Printable(std::string(record + 825, 6)), Printable("\x05"
                                                               "FILES"));
}

// A Ctrl-C while breaks are held comes with their release, once; after it
// the run is on its way out and the pause no longer waits.
TEST(WindowsPlatformDeathTest, ACtrlCWhileHeldComesWithTheReleaseAndThenNothingWaits) {
  EXPECT_EXIT(
      {
        Host& host = PlatformHost();
        Tell("hold", host.HoldBreaks(true));
        OnConsoleControl(CTRL_C_EVENT);  // returns at once
        Tell("pause while held", host.Pause(1));
        Tell("release", host.HoldBreaks(false));
        Tell("release again", host.HoldBreaks(false));
        ULONGLONG start = GetTickCount64();
        HostResult paused = host.Pause(20000);
        Tell(GetTickCount64() - start < 5000 ? "pause at once" : "pause waited", paused);
        host.Exit(0);
      },
      ::testing::ExitedWithCode(0),
      "^hold: error 0, stop none\npause while held: error 0, stop none\n"
      "release: error 0, break by keyboard: Ctrl-C\nrelease again: error 0, stop none\n"
      "pause at once: error 0, stop none\n$");
}

// The call's deadline ends the pause, as it ends every wait: a pause that
// ends before it is a pause, one it cuts short reports it, and the run is
// then on its way out.
TEST(WindowsPlatformDeathTest, TheCallsDeadlineEndsThePause) {
  EXPECT_EXIT(
      {
        Host& host = PlatformHost();
        host.SetCallDeadline(600);
        Tell("short pause", host.Pause(1));
        ULONGLONG start = GetTickCount64();
        HostResult paused = host.Pause(20000);
        Tell(GetTickCount64() - start < 5000 ? "pause cut" : "pause waited", paused);
        host.Exit(0);
      },
      ::testing::ExitedWithCode(0),
      "^short pause: error 0, stop none\npause cut: error 0, stop deadline\n$");
}

// The platforms agree: a name too long to examine is a refusal, error 3
// as POSIX gives for ENAMETOOLONG, not a name that is missing.
TEST(WindowsPlatform, ANameTooLongIsARefusal) {
  Host& host = PlatformHost();
  const struct {
    const char* name;
    std::string path;
    int number;
  } cases[] = {
      {"longer than the system's names", "C:\\" + std::string(300, 'A') + "\\STATUS.DAT",
       kPathNotFound},
      {"longer than the room for the answer", "C:\\" + std::string(kMaxPath, 'A'), kPathNotFound},
      {"a usual name that is not there", TempParent() + "NL-NO-SUCH-FILE.DAT", 0},
  };
  for (const auto& c : cases) {
    EntryKind kind = EntryKind::kFile;
    char actual[kMaxPath];
    HostResult r = host.Lookup(c.path.c_str(), &kind, actual, sizeof actual);
    EXPECT_EQ(r.error, c.number) << c.name << ": " << (r.reason ? r.reason : "-");
    EXPECT_EQ(r.stop, Stop::kNone) << c.name;
    EXPECT_EQ(kind, EntryKind::kMissing) << c.name;
    if (c.number != 0) {
      ASSERT_NE(r.reason, nullptr) << c.name;
      EXPECT_NE(r.reason[0], 0) << c.name;
    }
  }
}

// The reason of one failure is still its own after later ones, of another
// code and of its own.
TEST(WindowsPlatform, AReasonStaysAsItWasAfterLaterFailures) {
  Host& host = PlatformHost();
  const std::string missing_file = TempParent() + "nl-no-such-file";
  uint64_t size = 0;
  HostResult no_file = host.FileSize(missing_file.c_str(), &size);
  ASSERT_EQ(no_file.error, kFileNotFound) << (no_file.reason ? no_file.reason : "-");
  ASSERT_NE(no_file.reason, nullptr);
  const std::string first = no_file.reason;
  HostResult no_dir = host.FileSize("C:\\nl-no-such-dir\\nl-no-such-file", &size);
  ASSERT_EQ(no_dir.error, kPathNotFound) << (no_dir.reason ? no_dir.reason : "-");
  ASSERT_NE(no_dir.reason, nullptr);
  const std::string second = no_dir.reason;
  EXPECT_NE(second, first);
  EXPECT_EQ(std::string(no_file.reason), first);
  HostResult again = host.FileSize(missing_file.c_str(), &size);
  EXPECT_EQ(again.error, kFileNotFound);
  EXPECT_EQ(std::string(no_dir.reason), second);
}

// ---- the caller's TCP connection handed to the door

// The caller on a socket: once prompted, agrees to both of the door's
// telnet offers, types 2 and Enter and stays to the end of the connection;
// `prompted` says whether the prompt came.
std::function<void(const Running&)> AgreesAndChoosesFiles(Connection& connection, bool& prompted) {
  return [&connection, &prompted](const Running&) {
    connection.CloseServerEnd();
    prompted = connection.WaitFor("John Smith : ");
    if (prompted)
      connection.Send(
          std::string("\xff\xfd\x01\xff\xfd\x03"
                      "2\r\0",
                      9));
    connection.WaitFor("\x01never");
  };
}

// The two ways a board hands over the caller's connection: by number, the
// standard streams left as pipes (whose input says nothing and ends at
// once, so a door that read it would end with 255), and as the standard
// streams themselves. Either way the door is the telnet end of it. The
// number says by itself that the handle is the caller's socket; as the
// standard streams, the socket wine hands over tells the door no more than
// a pipe would, so there the board says it with NEXTLOGON_TELNET.
TEST_F(WindowsDoor, ASocketHandleIsTheCallersLinkAndSpeaksTelnet) {
  const std::string offer = "\xff\xfb\x01\xff\xfb\x03";  // IAC WILL ECHO, IAC WILL SGA
  for (bool by_number : {true, false}) {
    SCOPED_TRACE(by_number ? "NEXTLOGON_SOCKET" : "standard input and output, NEXTLOGON_TELNET=1");
    board_.Write("USER.LST", before_);
    Connection connection;
    ASSERT_TRUE(connection.ok()) << "no connection on 127.0.0.1: error " << WSAGetLastError();
    Options o = OptionsFor(" 0");
    if (by_number) {
      o.env.push_back("NEXTLOGON_SOCKET=" +
                      std::to_string(reinterpret_cast<uintptr_t>(connection.ServerHandle())));
    } else {
      o.link = connection.ServerHandle();
      o.env.push_back("NEXTLOGON_TELNET=1");
    }
    bool prompted = false;
    o.during = AgreesAndChoosesFiles(connection, prompted);
    Outcome r = RunDoor(o);
    ASSERT_TRUE(prompted) << Printable(connection.received()) << Untagged(r.err);
    EXPECT_EQ(r.exit_code, 0) << Untagged(r.err);
    EXPECT_EQ(Printable(connection.received()),
              Printable(offer + ExamplePlainScreen() + std::string("2\r\0", 3) +
                        ExamplePlainConfirmation()));
    EXPECT_EQ(r.out, "") << "the output pipe is not the caller's link";
    EXPECT_EQ(board_.Read("USER.LST"), ListAfterChoosingFiles(0));
  }
}

// A board that writes the caller's socket handle into DOOR32.SYS and runs
// the door with "/D" and the node's folder: the handle is the caller's link,
// as NEXTLOGON_SOCKET's is.
TEST_F(WindowsDoor, ADropFilesSocketHandleIsTheCallersLink) {
  Connection connection;
  ASSERT_TRUE(connection.ok()) << "no connection on 127.0.0.1: error " << WSAGetLastError();
  board_.Write(
      "door32.sys",
      Door32({.comm = "2",
              .handle = std::to_string(reinterpret_cast<uintptr_t>(connection.ServerHandle())),
              .record = "1",
              .real = "John Smith",
              .emulation = "0"}));
  Options o = OptionsFor(" /D " + board_.dir());
  bool prompted = false;
  o.during = AgreesAndChoosesFiles(connection, prompted);
  Outcome r = RunDoor(o);
  ASSERT_TRUE(prompted) << Printable(connection.received()) << Untagged(r.err);
  EXPECT_EQ(r.exit_code, 0) << Untagged(r.err);
  EXPECT_EQ(r.out, "") << "the output pipe is not the caller's link";
  EXPECT_EQ(board_.Read("USER.LST"), ListAfterChoosingFiles(0));
}

// A number that is no socket of the door's: the run ends where the caller's
// streams are bound, and the sysop reads why.
TEST_F(WindowsDoor, ASocketNumberThatIsNoSocketEndsTheRunAtTheBinding) {
  for (const char* value : {"4", "99999", "12x"}) {
    SCOPED_TRACE(value);
    Options o = OptionsFor(" 0", "2\r");
    o.env.push_back(std::string("NEXTLOGON_SOCKET=") + value);
    Outcome r = RunDoor(o);
    EXPECT_EQ(r.exit_code, 6) << Untagged(r.err);
    EXPECT_EQ(r.out, "Runtime error 006 at 0001:0020.\r\n") << Printable(r.out);
    EXPECT_NE(Untagged(r.err).find("nextlogon: cannot bind NEXTLOGON_SOCKET: "), std::string::npos)
        << Untagged(r.err);
    EXPECT_TRUE(ListUnchanged());
  }
}

}  // namespace
}  // namespace nextlogon::testing
