// The door on Windows, through the Win32 API (built with mingw-w64).
#include <windows.h>

#include <atomic>
#include <cstring>

#include "host/host.h"
#include "host/path_rules.h"
#include "host/windows_errors.h"

namespace nextlogon {
namespace {

// Ctrl-C and Ctrl-Break arrive on a thread of their own. A break is acted on
// where the run can act on it: at its next host call, or straight from the
// handler when the run is parked in a blocking call with nothing of its own
// pending (waiting for the caller, or the banner's pause). The break is
// stored before the parking is looked at, and the run parks before it looks
// at the break, so one of the two always sees the other.
enum Parked : int { kNotParked = 0, kParkedReading = 1, kParkedPausing = 2 };

std::atomic<int> g_break{0};
std::atomic<int> g_parked{kNotParked};
std::atomic<int> g_breaks_held{0};

// The door's handles are indexes here: 0, 1 and 2 the standard streams.
constexpr int kMaxHandles = 16;
HANDLE g_handles[kMaxHandles];

// What the door says a break ends with (SetBreakEnding).
std::atomic<int> g_break_exit_code{0};
std::atomic<const char*> g_break_echo{nullptr};
std::atomic<size_t> g_break_echo_size{0};

BOOL WINAPI OnBreak(DWORD event) {
  switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
    case CTRL_CLOSE_EVENT:  // the console window closed: the sysop hung up
      break;
    default:
      return FALSE;
  }
  g_break.store(1);
  if (g_breaks_held.load()) return TRUE;  // kept for the end of the step
  int parked = g_parked.load();
  if (parked != kNotParked) {
    DWORD size = static_cast<DWORD>(g_break_echo_size.load());
    DWORD written = 0;
    if (size != 0) WriteFile(g_handles[2], g_break_echo.load(), size, &written, nullptr);
    ::ExitProcess(static_cast<UINT>(g_break_exit_code.load()));
  }
  return TRUE;
}

// The system's own words for an error, without the final full stop and line
// end; one at a time is enough, since the first failure ends the run.
const char* Reason(DWORD error) {
  static char text[256];
  DWORD n = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                           error, 0, text, sizeof text, nullptr);
  while (n > 0 &&
         (text[n - 1] == '\r' || text[n - 1] == '\n' || text[n - 1] == ' ' || text[n - 1] == '.')) {
    --n;
  }
  if (n == 0) {
    static const char kPrefix[] = "system error ";
    std::memcpy(text, kPrefix, sizeof kPrefix - 1);
    n = sizeof kPrefix - 1;
    char digits[10];
    int count = 0;
    do {
      digits[count++] = static_cast<char>('0' + error % 10);
      error /= 10;
    } while (error != 0);
    while (count > 0) text[n++] = digits[--count];
  }
  text[n] = 0;
  return text;
}

HostResult FromError(DWORD error) {
  return HostResult{ErrorNumberFromWindowsError(error), Reason(error)};
}

bool BreakPending() { return g_break.load() && !g_breaks_held.load(); }

// On the caller's own streams a connection that has gone is a hang-up.
HostResult StreamError(int handle, DWORD error) {
  if ((handle == 0 || handle == 1) && IsHangUpWindowsError(error)) {
    return HostResult{kHungUp, Reason(error)};
  }
  return FromError(error);
}

HostResult BreakResult() {
  g_break.store(0);
  return HostResult{kBreakRequested, "break"};
}

HANDLE HandleOf(int handle) {
  if (handle < 0 || handle >= kMaxHandles) return nullptr;
  return g_handles[handle];
}

const HostResult kNotOpen = {103, "file not open"};
// What Open says of a directory under the name, before or after trying it.
const HostResult kIsDirectory = {5, "Is a directory"};

// One call moves at most this much, so that a count always fits a DWORD.
constexpr size_t kMaxTransfer = size_t{1} << 30;

OVERLAPPED OverlappedAt(uint64_t position) {
  OVERLAPPED at;
  std::memset(&at, 0, sizeof at);
  at.Offset = static_cast<DWORD>(position & 0xFFFFFFFFu);
  at.OffsetHigh = static_cast<DWORD>(position >> 32);
  return at;
}

// Names that lead nowhere, rather than failures of looking.
bool MeansMissing(DWORD error) {
  switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE:
    case ERROR_NOT_READY:
    case ERROR_INVALID_NAME:
    case ERROR_BAD_PATHNAME:
    case ERROR_BAD_NETPATH:
    case ERROR_BAD_NET_NAME:
    case ERROR_FILENAME_EXCED_RANGE:
    case ERROR_DIRECTORY:
      return true;
    default:
      return false;
  }
}

// The caller's input when it is a pipe. An anonymous pipe cannot be waited
// on with a time limit, so a thread of its own makes the blocking read and
// signals when it is done; the run waits for that signal, bounded by the
// idle limit. A read left waiting when the limit passes is abandoned with
// the process, which ends then.
struct PipeReader {
  HANDLE source = nullptr;
  HANDLE want = nullptr;  // auto-reset: one read asked for
  HANDLE done = nullptr;  // auto-reset: that read has come back
  bool started = false;
  bool in_flight = false;
  char buffer[512];
  DWORD got = 0;     // bytes of the last read not yet handed over
  DWORD handed = 0;  // of those, how many have been
  DWORD error = 0;   // the last read's failure, NO_ERROR when it worked
};

PipeReader g_pipe;

DWORD WINAPI PipeReaderThread(LPVOID) {
  for (;;) {
    if (WaitForSingleObject(g_pipe.want, INFINITE) != WAIT_OBJECT_0) return 1;
    DWORD got = 0;
    BOOL ok = ReadFile(g_pipe.source, g_pipe.buffer, sizeof g_pipe.buffer, &got, nullptr);
    g_pipe.error = ok ? NO_ERROR : GetLastError();
    g_pipe.got = ok ? got : 0;
    g_pipe.handed = 0;
    SetEvent(g_pipe.done);
  }
}

bool StartPipeReader(HANDLE source) {
  g_pipe.source = source;
  g_pipe.want = CreateEventA(nullptr, FALSE, FALSE, nullptr);
  g_pipe.done = CreateEventA(nullptr, FALSE, FALSE, nullptr);
  if (g_pipe.want == nullptr || g_pipe.done == nullptr) return false;
  HANDLE thread = CreateThread(nullptr, 0, PipeReaderThread, nullptr, 0, nullptr);
  if (thread == nullptr) return false;
  CloseHandle(thread);
  g_pipe.started = true;
  return true;
}

// Whether the console holds a key that gives a character; other events (the
// mouse, focus, a key let go) wake a wait on the console and are dropped.
bool ConsoleKeyWaiting(HANDLE h) {
  INPUT_RECORD records[32];
  DWORD n = 0;
  if (!PeekConsoleInputA(h, records, 32, &n)) return true;  // let ReadFile tell
  for (DWORD i = 0; i < n; ++i) {
    if (records[i].EventType == KEY_EVENT && records[i].Event.KeyEvent.bKeyDown &&
        records[i].Event.KeyEvent.uChar.AsciiChar != 0) {
      return true;
    }
  }
  DWORD dropped = 0;
  if (n > 0) ReadConsoleInputA(h, records, n, &dropped);
  return false;
}

constexpr DWORD kTimeLeftMax = 3600000;  // one wait's slice of a long limit

class WindowsHost final : public Host {
 public:
  void Start() {
    // A missing drive or disk is a failed step, never a dialog that asks
    // the sysop to retry.
    SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
    // A board may start the door without one of the standard handles;
    // console text then goes nowhere rather than failing the run.
    const DWORD kStandard[3] = {STD_INPUT_HANDLE, STD_OUTPUT_HANDLE, STD_ERROR_HANDLE};
    for (int i = 0; i < 3; ++i) {
      HANDLE h = GetStdHandle(kStandard[i]);
      if (h == nullptr || h == INVALID_HANDLE_VALUE) {
        h = CreateFileA("NUL", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                        nullptr, OPEN_EXISTING, 0, nullptr);
        if (h != INVALID_HANDLE_VALUE) SetStdHandle(kStandard[i], h);
      }
      g_handles[i] = h;
    }
    SetConsoleCtrlHandler(OnBreak, TRUE);
  }

  HostResult OpenStandard(StandardStream which, StreamInfo* info) override {
    if (BreakPending()) return BreakResult();
    int index = which == StandardStream::kInput ? 0 : which == StandardStream::kOutput ? 1 : 2;
    HANDLE h = g_handles[index];
    if (h == nullptr || h == INVALID_HANDLE_VALUE) return FromError(ERROR_INVALID_HANDLE);
    DWORD type = GetFileType(h);
    if (type == FILE_TYPE_UNKNOWN && GetLastError() != NO_ERROR) return FromError(GetLastError());
    info->handle = index;
    // The console and NUL: each statement is delivered by itself.
    info->character_device = type == FILE_TYPE_CHAR;
    DWORD mode = 0;
    info->terminal = which == StandardStream::kConsole && GetConsoleMode(h, &mode) != 0;
    if (which == StandardStream::kInput) {
      console_input_ = GetConsoleMode(h, &mode) != 0;
      pipe_input_ = type == FILE_TYPE_PIPE;
    }
    return HostOk();
  }

  void SetInputIdleLimit(unsigned seconds) override { idle_seconds_ = seconds; }

  void HoldBreaks(bool hold) override { g_breaks_held.store(hold ? 1 : 0); }

  void SetBreakEnding(int exit_code, const char* echo, size_t echo_size) override {
    g_break_echo_size.store(0);  // never a new text with the old size
    g_break_exit_code.store(exit_code);
    g_break_echo.store(echo);
    g_break_echo_size.store(echo_size);
  }

  HostResult Open(const char* path, Access access, int* handle) override {
    if (BreakPending()) return BreakResult();
    int slot = 3;
    while (slot < kMaxHandles && g_handles[slot] != nullptr) ++slot;
    if (slot == kMaxHandles) return FromError(ERROR_TOO_MANY_OPEN_FILES);
    DWORD rights = access == Access::kReadOnly ? GENERIC_READ : GENERIC_READ | GENERIC_WRITE;
    // The other nodes read and write the same files while this one runs.
    HANDLE h = CreateFileA(path, rights, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
      DWORD error = GetLastError();
      DWORD attributes = GetFileAttributesA(path);
      if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
        return kIsDirectory;
      }
      return FromError(error);
    }
    // A device or a pipe under the name (NUL, COM1, \\.\PIPE\...) is no board file.
    BY_HANDLE_FILE_INFORMATION file;
    if (GetFileType(h) != FILE_TYPE_DISK || !GetFileInformationByHandle(h, &file) ||
        (file.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
      CloseHandle(h);
      return HostResult{5, "Not a regular file"};
    }
    g_handles[slot] = h;
    *handle = slot;
    return HostOk();
  }

  HostResult Read(int handle, uint64_t position, void* buffer, size_t size, size_t* done) override {
    *done = 0;
    HANDLE h = HandleOf(handle);
    if (h == nullptr) return kNotOpen;
    bool stream = position == kStreamPosition;
    DWORD want = static_cast<DWORD>(size < kMaxTransfer ? size : kMaxTransfer);
    if (stream && handle == 0) {
      if (idle_seconds_ > 0 && pipe_input_) {
        return ReadPipeWithin(static_cast<char*>(buffer), want, done);
      }
      if (idle_seconds_ > 0 && console_input_) {
        HostResult waited = WaitForConsoleKey(h);
        if (!waited.ok()) return waited;
      }
    }
    DWORD got = 0;
    OVERLAPPED at = OverlappedAt(stream ? 0 : position);
    if (stream && handle == 0) g_parked.store(kParkedReading);
    if (BreakPending()) {
      g_parked.store(kNotParked);
      return BreakResult();
    }
    BOOL ok = ReadFile(h, buffer, want, &got, stream ? nullptr : &at);
    DWORD error = ok ? NO_ERROR : GetLastError();
    g_parked.store(kNotParked);
    if (ok) {
      *done = got;
      return HostOk();
    }
    if (BreakPending()) return BreakResult();
    return ReadFailure(handle, stream, error);
  }

  // The writer closed its end of the pipe: the end of the data, as POSIX
  // gives it for the same pipe, and as a positioned read at or past the
  // end of a file is.
  static HostResult ReadFailure(int handle, bool stream, DWORD error) {
    if ((stream && error == ERROR_BROKEN_PIPE) || (!stream && error == ERROR_HANDLE_EOF)) {
      return HostOk();
    }
    return stream ? StreamError(handle, error) : FromError(error);
  }

  uint64_t IdleDeadline() const { return GetTickCount64() + uint64_t{idle_seconds_} * 1000; }

  static DWORD TimeLeft(uint64_t deadline) {
    uint64_t now = GetTickCount64();
    if (now >= deadline) return 0;
    uint64_t left = deadline - now;
    return static_cast<DWORD>(left < kTimeLeftMax ? left : kTimeLeftMax);
  }

  // Until `object` is signalled, parked as a read so that a break ends the
  // run at once; kIdleTimeout when the deadline passes first.
  static HostResult WaitWithin(HANDLE object, uint64_t deadline) {
    for (;;) {
      DWORD left = TimeLeft(deadline);
      if (left == 0) return HostResult{kIdleTimeout, "no reply in time"};
      g_parked.store(kParkedReading);
      if (BreakPending()) {
        g_parked.store(kNotParked);
        return BreakResult();
      }
      DWORD woke = WaitForSingleObject(object, left);
      g_parked.store(kNotParked);
      if (woke == WAIT_FAILED) return FromError(GetLastError());
      if (woke == WAIT_OBJECT_0) return HostOk();
    }
  }

  HostResult WaitForConsoleKey(HANDLE h) {
    uint64_t deadline = IdleDeadline();
    for (;;) {
      HostResult r = WaitWithin(h, deadline);
      if (!r.ok() || ConsoleKeyWaiting(h)) return r;
    }
  }

  HostResult ReadPipeWithin(char* buffer, DWORD want, size_t* done) {
    if (!g_pipe.started && !StartPipeReader(g_handles[0])) return FromError(GetLastError());
    if (!g_pipe.in_flight && g_pipe.handed == g_pipe.got) {
      g_pipe.in_flight = true;
      SetEvent(g_pipe.want);
    }
    if (g_pipe.in_flight) {
      HostResult r = WaitWithin(g_pipe.done, IdleDeadline());
      if (!r.ok()) return r;
      g_pipe.in_flight = false;
      if (g_pipe.error != NO_ERROR) return ReadFailure(0, true, g_pipe.error);
    }
    DWORD n = g_pipe.got - g_pipe.handed;
    if (n > want) n = want;
    std::memcpy(buffer, g_pipe.buffer + g_pipe.handed, n);
    g_pipe.handed += n;
    *done = n;
    return HostOk();
  }

  HostResult Write(int handle, uint64_t position, const void* buffer, size_t size,
                   size_t* done) override {
    *done = 0;
    HANDLE h = HandleOf(handle);
    if (h == nullptr) return kNotOpen;
    const char* p = static_cast<const char*>(buffer);
    while (*done < size) {
      if (BreakPending()) return BreakResult();
      size_t left = size - *done;
      DWORD chunk = static_cast<DWORD>(left < kMaxTransfer ? left : kMaxTransfer);
      DWORD written = 0;
      OVERLAPPED at = OverlappedAt(position == kStreamPosition ? 0 : position + *done);
      if (!WriteFile(h, p + *done, chunk, &written, position == kStreamPosition ? nullptr : &at)) {
        DWORD error = GetLastError();
        return position == kStreamPosition ? StreamError(handle, error) : FromError(error);
      }
      if (written == 0) return HostResult{101, "short write"};
      *done += written;
    }
    return HostOk();
  }

  HostResult Sync(int handle) override {
    if (BreakPending()) return BreakResult();
    HANDLE h = HandleOf(handle);
    if (h == nullptr) return kNotOpen;
    if (!FlushFileBuffers(h)) return FromError(GetLastError());
    return HostOk();
  }

  HostResult Close(int handle) override {
    HANDLE h = HandleOf(handle);
    if (h == nullptr) return kNotOpen;
    g_handles[handle] = nullptr;
    if (!CloseHandle(h)) return FromError(GetLastError());
    return HostOk();
  }

  HostResult FileSize(const char* path, uint64_t* size) override {
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!GetFileAttributesExA(path, GetFileExInfoStandard, &data)) {
      return FromError(GetLastError());
    }
    *size = (uint64_t{data.nFileSizeHigh} << 32) | data.nFileSizeLow;
    return HostOk();
  }

  // What the attributes tell; a file another program holds against writers
  // is found out only by the open itself.
  HostResult CanOpen(const char* path, Access access) override {
    DWORD attributes = GetFileAttributesA(path);
    if (attributes == INVALID_FILE_ATTRIBUTES) return FromError(GetLastError());
    if (attributes & FILE_ATTRIBUTE_DIRECTORY) return kIsDirectory;
    if (access == Access::kReadWrite && (attributes & FILE_ATTRIBUTE_READONLY)) {
      return FromError(ERROR_ACCESS_DENIED);
    }
    return HostOk();
  }

  // Names differ in case only on a file system that ignores case here, so
  // the name as asked is the name found.
  HostResult Lookup(const char* path, EntryKind* kind, char* actual, size_t capacity) override {
    *kind = EntryKind::kMissing;
    size_t length = std::strlen(path);
    if (length >= capacity) return HostOk();
    std::memcpy(actual, path, length + 1);
    DWORD attributes = GetFileAttributesA(path);
    if (attributes == INVALID_FILE_ATTRIBUTES) {
      DWORD error = GetLastError();
      return MeansMissing(error) ? HostOk() : FromError(error);
    }
    *kind = attributes & FILE_ATTRIBUTE_DIRECTORY ? EntryKind::kDirectory : EntryKind::kFile;
    return HostOk();
  }

  HostResult CurrentDirectory(char* out, size_t capacity) override {
    DWORD n = GetCurrentDirectoryA(static_cast<DWORD>(capacity), out);
    if (n == 0) return FromError(GetLastError());
    if (n >= capacity) return FromError(ERROR_FILENAME_EXCED_RANGE);
    return HostOk();
  }

  HostResult DriveDirectory(char letter, char* out, size_t capacity) override {
    const char drive[3] = {letter, ':', 0};
    DWORD n = GetFullPathNameA(drive, static_cast<DWORD>(capacity), out, nullptr);
    if (n == 0) return FromError(GetLastError());
    if (n >= capacity) return FromError(ERROR_FILENAME_EXCED_RANGE);
    return HostOk();
  }

  // The classic rule, by the text alone: the drive's current directory, "."
  // and ".." resolved, letters upper-cased. The name found is opened as
  // given, and this is the name that file has.
  HostResult FullName(const char* path, char* out, size_t capacity) override {
    HostPath current;
    HostPath full;
    current.Clear();
    HostResult r = CurrentDirectory(current.text, sizeof current.text);
    if (!r.ok()) return r;
    current.size = std::strlen(current.text);
    if (!TextualFullName(PathStyle::kDriveLetter, path, current.view(), *this, &full) ||
        full.size >= capacity) {
      return FromError(ERROR_FILENAME_EXCED_RANGE);
    }
    std::memcpy(out, full.text, full.size + 1);
    return HostOk();
  }

  HostResult SetConsoleColour(uint8_t colour) override {
    if (BreakPending()) return BreakResult();
    CONSOLE_SCREEN_BUFFER_INFO screen;
    if (!GetConsoleScreenBufferInfo(g_handles[2], &screen)) return FromError(GetLastError());
    if (!colours_saved_) {
      saved_colours_ = screen.wAttributes;
      colours_saved_ = true;
    }
    // The background is that of the cell under the cursor, without blinking.
    WORD cell = screen.wAttributes;
    DWORD got = 0;
    if (!ReadConsoleOutputAttribute(g_handles[2], &cell, 1, screen.dwCursorPosition, &got) ||
        got != 1) {
      cell = screen.wAttributes;
    }
    WORD attributes = static_cast<WORD>((cell & 0x70) | (colour & 0x0F));
    if (!SetConsoleTextAttribute(g_handles[2], attributes)) return FromError(GetLastError());
    return HostOk();
  }

  HostResult ClearConsole() override {
    if (BreakPending()) return BreakResult();
    HANDLE h = g_handles[2];
    CONSOLE_SCREEN_BUFFER_INFO screen;
    if (!GetConsoleScreenBufferInfo(h, &screen)) return FromError(GetLastError());
    DWORD cells = static_cast<DWORD>(screen.dwSize.X) * static_cast<DWORD>(screen.dwSize.Y);
    COORD home = {0, 0};
    DWORD n = 0;
    if (!FillConsoleOutputCharacterA(h, ' ', cells, home, &n) ||
        !FillConsoleOutputAttribute(h, screen.wAttributes, cells, home, &n) ||
        !SetConsoleCursorPosition(h, home)) {
      return FromError(GetLastError());
    }
    return HostOk();
  }

  HostResult RestoreConsoleColours() override {
    if (!colours_saved_) return HostOk();
    if (!SetConsoleTextAttribute(g_handles[2], saved_colours_)) return FromError(GetLastError());
    return HostOk();
  }

  HostResult Pause(unsigned milliseconds) override {
    g_parked.store(kParkedPausing);
    if (BreakPending()) {
      g_parked.store(kNotParked);
      return BreakResult();
    }
    Sleep(milliseconds);
    g_parked.store(kNotParked);
    return HostOk();
  }

  [[noreturn]] void Exit(int code) override { ::ExitProcess(static_cast<UINT>(code)); }

 private:
  unsigned idle_seconds_ = 0;  // 0: wait for ever
  bool console_input_ = false;
  bool pipe_input_ = false;
  bool colours_saved_ = false;
  WORD saved_colours_ = 0;
};

WindowsHost g_platform;

bool IsSeparator(char c) { return static_cast<unsigned char>(c) <= 32; }

}  // namespace

Host& PlatformHost() {
  g_platform.Start();
  return g_platform;
}

// The words come from the command line as the system holds it, not from
// the C library's argv, which would take quotes and backslashes as quoting.
const char* PlatformCommandTail() {
  const char* p = GetCommandLineA();
  if (p == nullptr) return "";
  while (*p != 0 && IsSeparator(*p)) ++p;
  // The program's name, quoted when it holds a space.
  bool quoted = false;
  for (; *p != 0; ++p) {
    if (*p == '"') {
      quoted = !quoted;
    } else if (!quoted && IsSeparator(*p)) {
      break;
    }
  }
  return p;
}

}  // namespace nextlogon
