// The door on Windows, through the Win32 API (built with mingw-w64).
#include <windows.h>

#include <atomic>
#include <cstring>

#include "host/host.h"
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

// The door's handles are indexes here: 0, 1 and 2 the standard streams.
constexpr int kMaxHandles = 16;
HANDLE g_handles[kMaxHandles];

constexpr char kBreakEcho[] = "^C\r\n";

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
  int parked = g_parked.load();
  if (parked == kParkedPausing) {
    DWORD written = 0;
    WriteFile(g_handles[2], kBreakEcho, sizeof kBreakEcho - 1, &written, nullptr);
  }
  if (parked != kNotParked) ::ExitProcess(255);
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

HostResult BreakResult() {
  g_break.store(0);
  return HostResult{kBreakRequested, "break"};
}

HANDLE HandleOf(int handle) {
  if (handle < 0 || handle >= kMaxHandles) return nullptr;
  return g_handles[handle];
}

const HostResult kNotOpen = {103, "file not open"};

// One call moves at most this much, so that a count always fits a DWORD.
constexpr size_t kMaxTransfer = size_t{1} << 30;

OVERLAPPED At(uint64_t position) {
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
    if (g_break.load()) return BreakResult();
    int index = which == StandardStream::Input ? 0 : which == StandardStream::Output ? 1 : 2;
    HANDLE h = g_handles[index];
    if (h == nullptr || h == INVALID_HANDLE_VALUE) return FromError(ERROR_INVALID_HANDLE);
    DWORD type = GetFileType(h);
    if (type == FILE_TYPE_UNKNOWN && GetLastError() != NO_ERROR) return FromError(GetLastError());
    info->handle = index;
    // The console and NUL: each statement is delivered by itself.
    info->character_device = type == FILE_TYPE_CHAR;
    DWORD mode = 0;
    info->terminal = which == StandardStream::Console && GetConsoleMode(h, &mode) != 0;
    return HostOk();
  }

  HostResult Open(const char* path, Access access, int* handle) override {
    if (g_break.load()) return BreakResult();
    int slot = 3;
    while (slot < kMaxHandles && g_handles[slot] != nullptr) ++slot;
    if (slot == kMaxHandles) return FromError(ERROR_TOO_MANY_OPEN_FILES);
    DWORD rights = access == Access::ReadOnly ? GENERIC_READ : GENERIC_READ | GENERIC_WRITE;
    // The other nodes read and write the same files while this one runs.
    HANDLE h = CreateFileA(path, rights, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return FromError(GetLastError());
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
    DWORD got = 0;
    OVERLAPPED at = At(stream ? 0 : position);
    if (stream && handle == 0) g_parked.store(kParkedReading);
    if (g_break.load()) {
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
    if (g_break.load()) return BreakResult();
    // The writer closed its end of the pipe: the end of the data, as a
    // positioned read at or past the end of a file is.
    if ((stream && error == ERROR_BROKEN_PIPE) || (!stream && error == ERROR_HANDLE_EOF)) {
      return HostOk();
    }
    return FromError(error);
  }

  HostResult Write(int handle, uint64_t position, const void* buffer, size_t size) override {
    HANDLE h = HandleOf(handle);
    if (h == nullptr) return kNotOpen;
    const char* p = static_cast<const char*>(buffer);
    size_t left = size;
    while (left > 0) {
      if (g_break.load()) return BreakResult();
      DWORD chunk = static_cast<DWORD>(left < kMaxTransfer ? left : kMaxTransfer);
      DWORD written = 0;
      OVERLAPPED at = At(position == kStreamPosition ? 0 : position);
      if (!WriteFile(h, p, chunk, &written, position == kStreamPosition ? nullptr : &at)) {
        return FromError(GetLastError());
      }
      if (written == 0) return HostResult{101, "short write"};
      p += written;
      left -= written;
      if (position != kStreamPosition) position += written;
    }
    return HostOk();
  }

  HostResult Sync(int handle) override {
    if (g_break.load()) return BreakResult();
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

  // Names differ in case only on a file system that ignores case here, so
  // the name as asked is the name found.
  HostResult Lookup(const char* path, EntryKind* kind, char* actual, size_t capacity) override {
    *kind = EntryKind::Missing;
    size_t length = std::strlen(path);
    if (length >= capacity) return HostOk();
    std::memcpy(actual, path, length + 1);
    DWORD attributes = GetFileAttributesA(path);
    if (attributes == INVALID_FILE_ATTRIBUTES) {
      DWORD error = GetLastError();
      return MeansMissing(error) ? HostOk() : FromError(error);
    }
    *kind = attributes & FILE_ATTRIBUTE_DIRECTORY ? EntryKind::Directory : EntryKind::File;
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

  HostResult SetConsoleColour(uint8_t colour) override {
    if (g_break.load()) return BreakResult();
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
    if (g_break.load()) return BreakResult();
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
    if (g_break.load()) {
      g_parked.store(kNotParked);
      return BreakResult();
    }
    Sleep(milliseconds);
    g_parked.store(kNotParked);
    return HostOk();
  }

  [[noreturn]] void Exit(int code) override { ::ExitProcess(static_cast<UINT>(code)); }

 private:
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
