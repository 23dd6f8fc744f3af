// The door on Windows, through the Win32 API (built with mingw-w64): the
// platform's object, which owns each part's state and ties the parts
// together. Breaks are windows_breaks.h's, the waits on the caller
// windows_waits.h's, the streams that can block windows_streams.h's, the
// caller's socket windows_socket.h's, the handles and the board's files
// windows_files.h's.
// Winsock's header stands apart, first: it must precede windows.h.
#include <winsock2.h>
// then the rest of the API
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "host/errors.h"
#include "host/host.h"
#include "host/windows_breaks.h"
#include "host/windows_files.h"
#include "host/windows_reasons.h"
#include "host/windows_socket.h"
#include "host/windows_streams.h"
#include "host/windows_waits.h"

namespace nextlogon {
namespace {

// One call moves at most this much, so that a count always fits a DWORD.
constexpr size_t kMaxTransfer = size_t{1} << 30;

OVERLAPPED OverlappedAt(uint64_t position) {
  OVERLAPPED at;
  std::memset(&at, 0, sizeof at);
  at.Offset = static_cast<DWORD>(position & 0xFFFFFFFFu);
  at.OffsetHigh = static_cast<DWORD>(position >> 32);
  return at;
}

bool IsSeparator(char c) { return static_cast<unsigned char>(c) <= 32; }

class WindowsHost final : public Host {
 public:
  void Start() {
    if (started_) return;
    started_ = true;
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
      files_.SetStandard(i, h);
      // A disk file never keeps a call waiting; anything else may.
      blocking_[i] = h != INVALID_HANDLE_VALUE && GetFileType(h) != FILE_TYPE_DISK;
      // Only Winsock can tell that a standard stream is a TCP connection;
      // on a handle it calls no socket, telnet is the board's to ask for.
      DWORD error = 0;
      bool internet = false;
      if (i < 2 && blocking_[i] && MayBeSocket(h) &&
          socket_.KindOf(h, &internet, &error) == SocketKind::kWinsock) {
        winsock_[i] = true;
        blocking_[i] = false;
        internet_[i] = internet;
      }
    }
    DWORD mode = 0;
    console_input_ = GetConsoleMode(files_.Of(0), &mode) != 0;
    StartConsoleBreaks();
  }

  char** Environment() override { return _environ; }

  // The words come from the command line as the system holds it, not from
  // the C library's argv, which would take quotes and backslashes as
  // quoting.
  const char* CommandTail() override {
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

  PathStyle PathStyleInUse() override { return PathStyle::kDriveLetter; }
  long ProcessId() override { return static_cast<long>(GetCurrentProcessId()); }
  void LocalTime(char* out, size_t capacity) override {
    if (capacity == 0) return;
    SYSTEMTIME t;
    GetLocalTime(&t);
    int n = std::snprintf(out, capacity, "%04u-%02u-%02uT%02u:%02u:%02u", t.wYear, t.wMonth, t.wDay,
                          t.wHour, t.wMinute, t.wSecond);
    if (n < 0 || static_cast<size_t>(n) >= capacity) out[0] = 0;
  }

  HostResult OpenStandard(StandardStream which, StreamInfo* info) override {
    if (stops_.BreakPending()) return stops_.BreakStop();
    int index = which == StandardStream::kInput ? 0 : which == StandardStream::kOutput ? 1 : 2;
    HANDLE h = files_.Of(index);
    if (h == nullptr || h == INVALID_HANDLE_VALUE) return reasons_.FromError(ERROR_INVALID_HANDLE);
    DWORD type = GetFileType(h);
    if (type == FILE_TYPE_UNKNOWN && GetLastError() != NO_ERROR) {
      return waits_.StreamFailure(index, GetLastError());
    }
    info->handle = index;
    // The console and NUL: each statement is delivered by itself.
    info->character_device = type == FILE_TYPE_CHAR;
    DWORD mode = 0;
    info->terminal = which == StandardStream::kConsole && GetConsoleMode(h, &mode) != 0;
    info->internet_socket = index < 2 && internet_[index];
    return HostOk();
  }

  // The console keeps the modes it has: nothing here changes them.
  // A Windows console edits its own lines, and a pipe or socket is the
  // board's: nothing here is made raw.
  bool PrepareCallerLink(TerminalUse) override { return false; }

  HostResult LookAtSocket(uint64_t number, SocketKind* kind, bool* internet) {
    if (stops_.BreakPending()) return stops_.BreakStop();
    HANDLE h = reinterpret_cast<HANDLE>(static_cast<uintptr_t>(number));
    DWORD error = ERROR_INVALID_HANDLE;
    if (number != 0 && number <= UINTPTR_MAX) *kind = socket_.KindOf(h, internet, &error);
    if (*kind == SocketKind::kNone) return HostError(kInvalidHandle, reasons_.Reason(error));
    return HostOk();
  }

  HostResult CheckCallerSocket(uint64_t number) override {
    SocketKind kind = SocketKind::kNone;
    bool internet = false;
    return LookAtSocket(number, &kind, &internet);
  }

  HostResult UseCallerSocket(uint64_t number) override {
    SocketKind kind = SocketKind::kNone;
    bool internet = false;
    HostResult r = LookAtSocket(number, &kind, &internet);
    if (!r.ok()) return r;
    HANDLE h = reinterpret_cast<HANDLE>(static_cast<uintptr_t>(number));
    // The board named it the caller's socket: a TCP connection unless
    // Winsock shows it is of another family.
    bool tcp = kind == SocketKind::kHandleOnly || internet;
    for (int i = 0; i < 2; ++i) {
      files_.SetStandard(i, h);
      winsock_[i] = kind == SocketKind::kWinsock;
      blocking_[i] = !winsock_[i];
      internet_[i] = tcp;
    }
    console_input_ = false;
    return HostOk();
  }

  void SetIdleLimit(unsigned seconds) override { waits_.SetIdleLimit(seconds); }
  void RestartIdleClock() override { waits_.RestartIdleClock(); }
  void SetCallDeadline(uint64_t milliseconds) override { waits_.SetCallDeadline(milliseconds); }

  HostResult HoldBreaks(bool hold) override {
    stops_.Hold(hold);
    if (hold) return HostOk();  // a break already pending is reported at the release
    if (stops_.BreakPending()) return stops_.BreakStop();
    return HostOk();
  }

  HostResult Open(const char* path, Access access, int* handle) override {
    if (stops_.BreakPending()) return stops_.BreakStop();
    return files_.Open(path, access, handle);
  }

  HostResult Read(int handle, uint64_t position, void* buffer, size_t size, size_t* done) override {
    *done = 0;
    if (stops_.BreakPending()) return stops_.BreakStop();
    HANDLE h = files_.Of(handle);
    if (h == nullptr) return kNotOpen;
    bool stream = position == kStreamPosition;
    DWORD want = static_cast<DWORD>(size < kMaxTransfer ? size : kMaxTransfer);
    char* bytes = static_cast<char*>(buffer);
    if (stream && handle < 2 && winsock_[handle]) {
      return socket_.Read(handle, reinterpret_cast<SOCKET>(h), bytes, want, done);
    }
    if (stream && handle < 3 && blocking_[handle] && streams_.Start(handle, h)) {
      return streams_.Read(handle, h, handle == 0 && console_input_, bytes, want, done);
    }
    // On the way out the caller's input is not waited for.
    if (stream && stops_.leaving() && handle < 3 && blocking_[handle]) {
      return stops_.leaving_stop();
    }
    DWORD got = 0;
    OVERLAPPED at = OverlappedAt(stream ? 0 : position);
    if (ReadFile(h, buffer, want, &got, stream ? nullptr : &at)) {
      *done = got;
      return HostOk();
    }
    return waits_.ReadFailure(handle, stream, GetLastError());
  }

  HostResult Write(int handle, uint64_t position, const void* buffer, size_t size,
                   size_t* done) override {
    *done = 0;
    if (stops_.BreakPending()) return stops_.BreakStop();
    HANDLE h = files_.Of(handle);
    if (h == nullptr) return kNotOpen;
    const char* p = static_cast<const char*>(buffer);
    bool stream = position == kStreamPosition;
    if (stream && handle < 2 && winsock_[handle]) {
      return socket_.Write(handle, reinterpret_cast<SOCKET>(h), p, size, done);
    }
    if (stream && handle < 3 && blocking_[handle] && streams_.Start(handle, h)) {
      return streams_.Write(handle, p, size, done);
    }
    while (*done < size) {
      size_t left = size - *done;
      DWORD chunk = static_cast<DWORD>(left < kMaxTransfer ? left : kMaxTransfer);
      DWORD written = 0;
      OVERLAPPED at = OverlappedAt(stream ? 0 : position + *done);
      if (!WriteFile(h, p + *done, chunk, &written, stream ? nullptr : &at)) {
        DWORD error = GetLastError();
        return stream ? waits_.StreamFailure(handle, error) : reasons_.FromError(error);
      }
      if (written == 0) return kWriteCameShort;
      *done += written;
    }
    return HostOk();
  }

  HostResult Sync(int handle) override {
    if (stops_.BreakPending()) return stops_.BreakStop();
    return files_.Sync(handle);
  }

  HostResult Close(int handle) override { return files_.Close(handle); }

  HostResult FileSize(const char* path, uint64_t* size) override {
    if (stops_.BreakPending()) return stops_.BreakStop();
    return files_.FileSize(path, size);
  }

  HostResult Lookup(const char* path, EntryKind* kind, char* actual, size_t capacity) override {
    *kind = EntryKind::kMissing;
    if (stops_.BreakPending()) return stops_.BreakStop();
    return files_.Lookup(path, kind, actual, capacity);
  }

  HostResult CurrentDirectory(char* out, size_t capacity) override {
    if (stops_.BreakPending()) return stops_.BreakStop();
    return files_.CurrentDirectory(out, capacity);
  }

  // No break here: the rule of names asks it in the middle of FullName,
  // which takes a failure for "that drive's root".
  HostResult DriveDirectory(char letter, char* out, size_t capacity) override {
    return files_.DriveDirectory(letter, out, capacity);
  }

  HostResult FullName(const char* path, char* out, size_t capacity) override {
    if (stops_.BreakPending()) return stops_.BreakStop();
    return files_.FullName(path, out, capacity, *this);
  }

  HostResult SetConsoleColor(uint8_t color) override {
    if (stops_.BreakPending()) return stops_.BreakStop();
    HANDLE h = files_.Of(2);
    CONSOLE_SCREEN_BUFFER_INFO screen;
    if (!GetConsoleScreenBufferInfo(h, &screen)) return reasons_.FromError(GetLastError());
    if (!colors_saved_) {
      saved_colors_ = screen.wAttributes;
      colors_saved_ = true;
    }
    // The background is that of the cell under the cursor, without blinking.
    WORD cell = screen.wAttributes;
    DWORD got = 0;
    if (!ReadConsoleOutputAttribute(h, &cell, 1, screen.dwCursorPosition, &got) || got != 1) {
      cell = screen.wAttributes;
    }
    WORD attributes = static_cast<WORD>((cell & 0x70) | (color & 0x0F));
    if (!SetConsoleTextAttribute(h, attributes)) return reasons_.FromError(GetLastError());
    return HostOk();
  }

  HostResult ClearConsole() override {
    if (stops_.BreakPending()) return stops_.BreakStop();
    HANDLE h = files_.Of(2);
    CONSOLE_SCREEN_BUFFER_INFO screen;
    if (!GetConsoleScreenBufferInfo(h, &screen)) return reasons_.FromError(GetLastError());
    DWORD cells = static_cast<DWORD>(screen.dwSize.X) * static_cast<DWORD>(screen.dwSize.Y);
    COORD home = {0, 0};
    DWORD n = 0;
    if (!FillConsoleOutputCharacterA(h, ' ', cells, home, &n) ||
        !FillConsoleOutputAttribute(h, screen.wAttributes, cells, home, &n) ||
        !SetConsoleCursorPosition(h, home)) {
      return reasons_.FromError(GetLastError());
    }
    return HostOk();
  }

  // No break here: the colours go back on every way out.
  HostResult RestoreConsoleColors() override {
    if (!colors_saved_) return HostOk();
    if (!SetConsoleTextAttribute(files_.Of(2), saved_colors_)) {
      return reasons_.FromError(GetLastError());
    }
    return HostOk();
  }

  HostResult Pause(unsigned milliseconds) override {
    if (stops_.leaving()) return HostOk();
    if (stops_.BreakPending()) return stops_.BreakStop();
    // The call's deadline ends the pause as it ends every wait.
    uint64_t left = waits_.DeadlineLeft();
    const bool cut = left <= milliseconds;
    DWORD ms = cut ? static_cast<DWORD>(left) : milliseconds;
    if (!stops_.BreaksWatched()) {
      Sleep(ms);
      return cut ? stops_.DeadlineStop() : HostOk();
    }
    DWORD woke = WaitForSingleObject(BreakEvent(), ms);
    if (woke == WAIT_OBJECT_0) return stops_.BreakStop();
    if (woke == WAIT_FAILED) return reasons_.FromError(GetLastError());
    return cut ? stops_.DeadlineStop() : HostOk();
  }

  [[noreturn]] void Exit(int code) override {
    socket_.GiveBack();
    EndProcess(code);
  }

 private:
  // Each part keeps a pointer to those it reports through: members come
  // after the ones they point to.
  SystemReasons reasons_;
  RunStops stops_;
  CallerWaits waits_{&stops_, &reasons_};
  WindowsFiles files_{&reasons_};
  BlockingStreams streams_{&stops_, &waits_};
  CallerSocket socket_{&stops_, &waits_};
  bool started_ = false;
  bool blocking_[3] = {false, false, false};  // through a stream worker
  bool winsock_[2] = {false, false};          // input, output: a stream socket, driven by Winsock
  bool internet_[2] = {false, false};         // a TCP connection, whoever drives it
  bool console_input_ = false;
  bool colors_saved_ = false;
  WORD saved_colors_ = 0;
};

WindowsHost g_platform;

}  // namespace

Host& PlatformHost() {
  g_platform.Start();
  return g_platform;
}

}  // namespace nextlogon
