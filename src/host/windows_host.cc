// The door on Windows, through the Win32 API (built with mingw-w64).
// Winsock's header stands apart, first: it must precede windows.h.
#include <winsock2.h>
// then the rest of the API
#include <windows.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "host/errors.h"
#include "host/host.h"
#include "host/path_rules.h"
#include "host/windows_errors.h"

namespace nextlogon {
namespace {

// ---- breaks
//
// The console control handler runs on a thread of its own. It records the
// first break and sets g_break_event; every wait on the standard streams
// and the pause watches that event, and the run acts on the break at its
// next call. The handler never ends the process on its own account.

constexpr int kNoBreak = -1;
std::atomic<int> g_break{kNoBreak};  // the console event of the first break
std::atomic<bool> g_breaks_held{false};
HANDLE g_break_event = nullptr;  // manual reset: stays set once a break came

// Closing the console window and shutting down end the process as soon as
// the handler returns, with the system's exit code, and at the latest after
// a grace time of about 5 s. So the handler does not return: it waits,
// within that time, for the run to reach its exit (a write-back and its
// sync that breaks are held across included) and makes that exit itself,
// with the run's own code. A handler that merely returned when the run got
// there would race the system's end of the process.
constexpr DWORD kCloseGraceMs = 4000;
std::atomic<bool> g_handler_awaits_exit{false};
std::atomic<int> g_exit_code{0};
HANDLE g_exit_event = nullptr;  // manual reset: Exit has handed its code over

// A stop has been reported: the run is on its way out and nothing waits any
// more; a transfer that cannot go whole at once reports this stop again
// (the run's own thread alone reads and writes these).
bool g_leaving = false;
HostResult g_leaving_stop;

ConsoleBreak PendingBreak() {
  ConsoleBreak b = {BreakCause::kKeyboard, "break", false};
  BreakOfConsoleEvent(static_cast<uint32_t>(g_break.load()), &b);
  return b;
}

bool BreakPending() { return g_break.load() != kNoBreak && !g_breaks_held.load() && !g_leaving; }

// Whether a wait must watch g_break_event: not while held (the event stays
// set) and not on the way out.
bool BreaksWatched() { return !g_breaks_held.load() && !g_leaving; }

HostResult Leave(HostResult stop) {
  if (!g_leaving) {
    g_leaving = true;
    g_leaving_stop = stop;
  }
  return stop;
}

HostResult BreakStop() {
  ConsoleBreak b = PendingBreak();
  return Leave(HostStop(Stop::kBreak, b.reason, b.cause));
}

HostResult IdleStop() { return Leave(HostStop(Stop::kIdle, "no reply in time")); }

}  // namespace

// Outside the anonymous namespace so that the tests can deliver what wine
// cannot (the console window closed) as the system does: on a thread of
// its own.
BOOL WINAPI OnConsoleControl(DWORD event) {
  ConsoleBreak b;
  if (!BreakOfConsoleEvent(event, &b) || g_break_event == nullptr) return FALSE;
  // Before the run can see the break: its exit then always finds the
  // handler waiting for it.
  if (b.ends_process) g_handler_awaits_exit.store(true);
  int none = kNoBreak;
  g_break.compare_exchange_strong(none, static_cast<int>(event));
  SetEvent(g_break_event);
  if (!b.ends_process) return TRUE;
  if (WaitForSingleObject(g_exit_event, kCloseGraceMs) != WAIT_OBJECT_0 &&
      g_handler_awaits_exit.exchange(false)) {
    return TRUE;  // the run is not out in time: the system ends it now
  }
  // Exit took the hand-over just as the grace time ran out: its code comes.
  WaitForSingleObject(g_exit_event, INFINITE);
  ::ExitProcess(static_cast<UINT>(g_exit_code.load()));
}

namespace {

// The door's handles are indexes here: 0, 1 and 2 the standard streams.
constexpr int kMaxHandles = 16;
HANDLE g_handles[kMaxHandles];

// The system's own words for an error, kept until the process ends.
ReasonKeeper g_reasons;

const char* Reason(DWORD error) {
  if (const char* kept = g_reasons.Find(error)) return kept;
  char text[512];
  DWORD n = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                           error, 0, text, sizeof text, nullptr);
  return g_reasons.Keep(error, text, n);
}

HostResult FromError(DWORD error) {
  return HostError(ErrorNumberFromWindowsError(error), Reason(error));
}

// On the caller's own streams a connection that has gone is a hang-up.
HostResult StreamError(int handle, DWORD error) {
  if ((handle == 0 || handle == 1) && IsHangUpWindowsError(error)) {
    return Leave(HostStop(Stop::kHangUp, Reason(error)));
  }
  return FromError(error);
}

HANDLE HandleOf(int handle) {
  if (handle < 0 || handle >= kMaxHandles) return nullptr;
  return g_handles[handle];
}

const HostResult kNotOpen = HostError(kFileNotOpen, DefaultReason(kFileNotOpen));
// What Open says of a directory under the name, before or after trying it.
const HostResult kIsDirectory = HostError(kAccessDenied, "Is a directory");
const HostResult kWriteCameShort = HostError(kShortWrite, DefaultReason(kShortWrite));
// A call on the stream that no cancelling got back; the stream is given up.
const HostResult kStalled = HostError(kHardwareFailure, "the stream is stalled");

// One call moves at most this much, so that a count always fits a DWORD.
constexpr size_t kMaxTransfer = size_t{1} << 30;

OVERLAPPED OverlappedAt(uint64_t position) {
  OVERLAPPED at;
  std::memset(&at, 0, sizeof at);
  at.Offset = static_cast<DWORD>(position & 0xFFFFFFFFu);
  at.OffsetHigh = static_cast<DWORD>(position >> 32);
  return at;
}

// Names that lead nowhere, rather than failures of looking. A name too long
// is a refusal, as it is on POSIX.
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
    case ERROR_DIRECTORY:
      return true;
    default:
      return false;
  }
}

// ---- the standard streams that can block (pipes, the console, devices)
//
// A blocking ReadFile or WriteFile on such a handle (an anonymous pipe is
// never opened for overlapped use) cannot be waited on together with a
// break or a time limit. So a thread of the stream's own makes the call,
// from and into a block of its own, while the run waits for it, for a break
// and for the idle limit; on a break or at the limit the call is cancelled
// (CancelSynchronousIo), and only what it moved counts.
constexpr DWORD kWorkerBlock = 4096;
constexpr DWORD kRecallSliceMs = 10;
constexpr int kRecallSlices = 100;  // a call no cancelling reaches in 1 s is given up

struct StreamWorker {
  HANDLE file = nullptr;
  HANDLE thread = nullptr;
  HANDLE go = nullptr;    // auto-reset: a call handed over
  HANDLE done = nullptr;  // auto-reset: it came back
  bool writing = false;
  bool lost = false;  // a call stays blocked whatever is done: given up
  DWORD size = 0;     // what the call moves at most
  DWORD moved = 0;    // what it moved
  DWORD error = NO_ERROR;
  DWORD handed = 0;  // reads: of the bytes moved, those the run has had
  char block[kWorkerBlock];
};

StreamWorker g_workers[3];

DWORD WINAPI WorkerThread(LPVOID param) {
  StreamWorker& w = *static_cast<StreamWorker*>(param);
  for (;;) {
    if (WaitForSingleObject(w.go, INFINITE) != WAIT_OBJECT_0) return 1;
    DWORD moved = 0;
    BOOL ok = w.writing ? WriteFile(w.file, w.block, w.size, &moved, nullptr)
                        : ReadFile(w.file, w.block, w.size, &moved, nullptr);
    w.error = ok ? NO_ERROR : GetLastError();
    w.moved = moved;
    SetEvent(w.done);
  }
}

bool StartWorker(StreamWorker& w, HANDLE file) {
  if (w.thread != nullptr) return true;
  w.file = file;
  if (w.go == nullptr) w.go = CreateEventA(nullptr, FALSE, FALSE, nullptr);
  if (w.done == nullptr) w.done = CreateEventA(nullptr, FALSE, FALSE, nullptr);
  if (w.go == nullptr || w.done == nullptr) return false;
  w.thread = CreateThread(nullptr, 0, WorkerThread, &w, 0, nullptr);
  return w.thread != nullptr;
}

// Gets the worker's call back: one that cannot complete at once is
// cancelled. The cancelling is repeated, since the thread may not have
// entered its call yet when it is first asked; a call that completes at
// once does so before any cancelling can reach it.
bool Recall(StreamWorker& w) {
  for (int i = 0; i < kRecallSlices; ++i) {
    CancelSynchronousIo(w.thread);
    if (WaitForSingleObject(w.done, kRecallSliceMs) == WAIT_OBJECT_0) return true;
  }
  w.lost = true;
  return false;
}

enum class Wake : uint8_t { kDone, kBreak, kIdle, kFailed };

// Whether a console input record is a key that gives a character; other
// events (the mouse, focus, a key let go) wake a wait on the console and
// are dropped.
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

constexpr DWORD kWaitSliceMs = 3600000;  // one wait's slice of a long limit

// ---- a socket as the caller's link
//
// A board may hand the door the caller's TCP connection: as a socket handle
// in NEXTLOGON_SOCKET, or as standard input and output. A socket's handle
// is its SOCKET value. It is driven by Winsock itself, not through ReadFile
// (whose synchronous form a socket made for overlapped use does not keep):
// non-blocking under an event, which a wait watches beside the break event
// and the idle limit. The socket is the board's too, so Exit gives it back
// blocking and with no event selected.
//
// A socket this process's Winsock does not know (wine gives an inherited
// one so: its handle reads and writes, Winsock calls it no socket) is
// driven as a pipe is, through a stream worker. Such a handle is the
// caller's TCP connection only where the board named it so, by number:
// as a standard stream it cannot be told from a pipe that answers no
// question of a pipe's (wine's from a Unix pipeline).

enum class SocketKind : uint8_t {
  kNone,
  kWinsock,     // a stream socket that Winsock drives here
  kHandleOnly,  // a socket that only reads and writes through its handle
};

// Whether `h` is a stream socket that Winsock knows; `internet` tells
// whether it is of an internet family (a TCP connection). Winsock is
// started at the first question, so a door on pipes and files never
// starts it.
bool IsStreamSocket(HANDLE h, bool* internet, DWORD* error) {
  static bool started = false;
  if (!started) {
    WSADATA data;
    int failed = WSAStartup(MAKEWORD(2, 2), &data);
    if (failed != 0) {
      *error = static_cast<DWORD>(failed);
      return false;
    }
    started = true;
  }
  SOCKET s = reinterpret_cast<SOCKET>(h);
  int type = 0;
  int size = sizeof type;
  if (getsockopt(s, SOL_SOCKET, SO_TYPE, reinterpret_cast<char*>(&type), &size) != 0) {
    *error = static_cast<DWORD>(WSAGetLastError());
    return false;
  }
  if (type != SOCK_STREAM) {
    *error = ERROR_INVALID_HANDLE;
    return false;
  }
  sockaddr_storage address;
  int length = sizeof address;
  *internet = getsockname(s, reinterpret_cast<sockaddr*>(&address), &length) == 0 &&
              (address.ss_family == AF_INET || address.ss_family == AF_INET6);
  return true;
}

// A handle that may be a socket: of a pipe's type (a socket's type is
// that), yet no pipe.
bool MayBeSocket(HANDLE h) {
  if (GetFileType(h) != FILE_TYPE_PIPE) return false;
  DWORD flags = 0;
  return GetNamedPipeInfo(h, &flags, nullptr, nullptr, nullptr) == 0;
}

// What `h` is as the caller's link. `internet` is what Winsock shows of a
// socket it knows; a handle that only reads and writes tells nothing of
// its family.
SocketKind SocketKindOf(HANDLE h, bool* internet, DWORD* error) {
  *internet = false;
  if (IsStreamSocket(h, internet, error)) return SocketKind::kWinsock;
  if (*error != WSAENOTSOCK || !MayBeSocket(h)) return SocketKind::kNone;
  return SocketKind::kHandleOnly;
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
      g_handles[i] = h;
      // A disk file never keeps a call waiting; anything else may.
      blocking_[i] = h != INVALID_HANDLE_VALUE && GetFileType(h) != FILE_TYPE_DISK;
      // Only Winsock can tell that a standard stream is a TCP connection;
      // on a handle it calls no socket, telnet is the board's to ask for.
      DWORD error = 0;
      bool internet = false;
      if (i < 2 && blocking_[i] && MayBeSocket(h) &&
          SocketKindOf(h, &internet, &error) == SocketKind::kWinsock) {
        socket_[i] = true;
        blocking_[i] = false;
        internet_[i] = internet;
      }
    }
    DWORD mode = 0;
    console_input_ = GetConsoleMode(g_handles[0], &mode) != 0;
    g_break_event = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    g_exit_event = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    SetConsoleCtrlHandler(OnConsoleControl, TRUE);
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

  PathStyle NameStyle() override { return PathStyle::kDriveLetter; }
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
    if (BreakPending()) return BreakStop();
    int index = which == StandardStream::kInput ? 0 : which == StandardStream::kOutput ? 1 : 2;
    HANDLE h = g_handles[index];
    if (h == nullptr || h == INVALID_HANDLE_VALUE) return FromError(ERROR_INVALID_HANDLE);
    DWORD type = GetFileType(h);
    if (type == FILE_TYPE_UNKNOWN && GetLastError() != NO_ERROR) {
      return StreamError(index, GetLastError());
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
    if (BreakPending()) return BreakStop();
    HANDLE h = reinterpret_cast<HANDLE>(static_cast<uintptr_t>(number));
    DWORD error = ERROR_INVALID_HANDLE;
    if (number != 0 && number <= UINTPTR_MAX) *kind = SocketKindOf(h, internet, &error);
    if (*kind == SocketKind::kNone) return HostError(kInvalidHandle, Reason(error));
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
      g_handles[i] = h;
      socket_[i] = kind == SocketKind::kWinsock;
      blocking_[i] = !socket_[i];
      internet_[i] = tcp;
    }
    console_input_ = false;
    return HostOk();
  }

  void SetIdleLimit(unsigned seconds) override { idle_limit_ms_ = uint64_t{seconds} * 1000; }
  void RestartIdleClock() override { idle_clock_started_ = false; }

  HostResult HoldBreaks(bool hold) override {
    g_breaks_held.store(hold);
    if (hold) return HostOk();  // a break already pending is reported at the release
    if (BreakPending()) return BreakStop();
    return HostOk();
  }

  HostResult Open(const char* path, Access access, int* handle) override {
    if (BreakPending()) return BreakStop();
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
      return HostError(kAccessDenied, "Not a regular file");
    }
    g_handles[slot] = h;
    *handle = slot;
    return HostOk();
  }

  HostResult Read(int handle, uint64_t position, void* buffer, size_t size, size_t* done) override {
    *done = 0;
    if (BreakPending()) return BreakStop();
    HANDLE h = HandleOf(handle);
    if (h == nullptr) return kNotOpen;
    bool stream = position == kStreamPosition;
    DWORD want = static_cast<DWORD>(size < kMaxTransfer ? size : kMaxTransfer);
    if (stream && handle < 2 && socket_[handle]) {
      return SocketRead(handle, static_cast<char*>(buffer), want, done);
    }
    if (stream && handle < 3 && blocking_[handle] && StartWorker(g_workers[handle], h)) {
      return ReadThroughWorker(handle, static_cast<char*>(buffer), want, done);
    }
    // On the way out the caller's input is not waited for.
    if (stream && g_leaving && handle < 3 && blocking_[handle]) return g_leaving_stop;
    DWORD got = 0;
    OVERLAPPED at = OverlappedAt(stream ? 0 : position);
    if (ReadFile(h, buffer, want, &got, stream ? nullptr : &at)) {
      *done = got;
      return HostOk();
    }
    return ReadFailure(handle, stream, GetLastError());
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

  // What is left of the caller's last bytes is handed over first; a read
  // is handed to the worker only when none is.
  HostResult ReadThroughWorker(int handle, char* buffer, DWORD want, size_t* done) {
    StreamWorker& w = g_workers[handle];
    if (w.handed == w.moved) {
      if (g_leaving) return g_leaving_stop;  // the caller's input is not waited for any more
      if (w.lost) return kStalled;
      bool console = handle == 0 && console_input_;
      // On the console only the first key is waited for within the limit:
      // the line that follows is the console's to edit until Enter.
      if (console && idle_limit_ms_ > 0) {
        HostResult key = WaitForConsoleKey(g_handles[handle]);
        if (!key.ok()) return key;
      }
      w.writing = false;
      w.size = kWorkerBlock;
      w.handed = 0;
      SetEvent(w.go);
      Wake wake = AwaitWorker(w, idle_limit_ms_ > 0 && !console);
      if (wake != Wake::kDone && !Recall(w)) {
        w.moved = 0;
      } else if (w.error != NO_ERROR) {
        w.moved = 0;
      }
      if (wake == Wake::kBreak) return BreakStop();
      if (wake == Wake::kIdle) return IdleStop();
      if (wake == Wake::kFailed) return kStalled;
      // A Ctrl-C on the console ends the console's read before the handler
      // has said so: give the handler its moment.
      if (console &&
          (w.error == ERROR_OPERATION_ABORTED || (w.error == NO_ERROR && w.moved == 0))) {
        WaitForSingleObject(g_break_event, 500);
        if (BreakPending()) return BreakStop();
      }
      if (w.error != NO_ERROR) return ReadFailure(handle, true, w.error);
    }
    DWORD n = w.moved - w.handed;
    if (n > want) n = want;
    std::memcpy(buffer, w.block + w.handed, n);
    w.handed += n;
    *done = n;
    return HostOk();
  }

  // Until the worker's call comes back, a break comes or (on the caller's
  // link, with the limit set) the link has been silent for the idle limit.
  Wake AwaitWorker(StreamWorker& w, bool idle_bounded) { return AwaitEvent(w.done, idle_bounded); }

  // Until `event` is set, a break comes or (with `idle_bounded`) the
  // caller's link has been silent for the idle limit.
  Wake AwaitEvent(HANDLE event, bool idle_bounded) {
    for (;;) {
      HANDLE objects[2] = {event, g_break_event};
      DWORD count = BreaksWatched() ? 2 : 1;
      DWORD timeout = INFINITE;
      if (idle_bounded) {
        timeout = IdleTimeLeft();
        if (timeout == 0) return Wake::kIdle;
      }
      DWORD woke = WaitForMultipleObjects(count, objects, FALSE, timeout);
      if (woke == WAIT_OBJECT_0) return Wake::kDone;
      if (woke == WAIT_OBJECT_0 + 1) return Wake::kBreak;
      if (woke != WAIT_TIMEOUT) return Wake::kFailed;
    }
  }

  HostResult WaitForConsoleKey(HANDLE h) {
    for (;;) {
      HANDLE objects[2] = {h, g_break_event};
      DWORD count = BreaksWatched() ? 2 : 1;
      DWORD left = IdleTimeLeft();
      if (left == 0) return IdleStop();
      DWORD woke = WaitForMultipleObjects(count, objects, FALSE, left);
      if (woke == WAIT_OBJECT_0 + 1) return BreakStop();
      if (woke == WAIT_FAILED) return FromError(GetLastError());
      if (woke == WAIT_OBJECT_0 && ConsoleKeyWaiting(h)) return HostOk();
    }
  }

  // The idle clock: it starts at the first wait on the caller's link, and
  // again at the first wait after RestartIdleClock.
  DWORD IdleTimeLeft() {
    uint64_t now = GetTickCount64();
    if (!idle_clock_started_) {
      idle_clock_started_ = true;
      last_caller_byte_ms_ = now;
    }
    uint64_t deadline = last_caller_byte_ms_ + idle_limit_ms_;
    if (now >= deadline) return 0;
    uint64_t left = deadline - now;
    return static_cast<DWORD>(left < kWaitSliceMs ? left : kWaitSliceMs);
  }

  HostResult Write(int handle, uint64_t position, const void* buffer, size_t size,
                   size_t* done) override {
    *done = 0;
    if (BreakPending()) return BreakStop();
    HANDLE h = HandleOf(handle);
    if (h == nullptr) return kNotOpen;
    const char* p = static_cast<const char*>(buffer);
    bool stream = position == kStreamPosition;
    if (stream && handle < 2 && socket_[handle]) return SocketWrite(handle, p, size, done);
    if (stream && handle < 3 && blocking_[handle] && StartWorker(g_workers[handle], h)) {
      return WriteThroughWorker(handle, p, size, done);
    }
    while (*done < size) {
      size_t left = size - *done;
      DWORD chunk = static_cast<DWORD>(left < kMaxTransfer ? left : kMaxTransfer);
      DWORD written = 0;
      OVERLAPPED at = OverlappedAt(stream ? 0 : position + *done);
      if (!WriteFile(h, p + *done, chunk, &written, stream ? nullptr : &at)) {
        DWORD error = GetLastError();
        return stream ? StreamError(handle, error) : FromError(error);
      }
      if (written == 0) return kWriteCameShort;
      *done += written;
    }
    return HostOk();
  }

  // A standard stream that can block, block by block through its worker.
  HostResult WriteThroughWorker(int handle, const char* bytes, size_t size, size_t* done) {
    StreamWorker& w = g_workers[handle];
    bool caller = handle != 2;
    while (*done < size) {
      if (BreakPending()) return BreakStop();
      if (w.lost) return g_leaving ? g_leaving_stop : kStalled;
      size_t left = size - *done;
      DWORD chunk = static_cast<DWORD>(left < kWorkerBlock ? left : kWorkerBlock);
      std::memcpy(w.block, bytes + *done, chunk);
      w.writing = true;
      w.size = chunk;
      SetEvent(w.go);
      // On the way out each block makes one attempt: what the stream does
      // not take at once is dropped.
      bool leaving = g_leaving;
      Wake wake = leaving ? Wake::kDone : AwaitWorker(w, caller && idle_limit_ms_ > 0);
      bool back = (!leaving && wake == Wake::kDone) || Recall(w);
      if (back) {
        *done += w.moved;
      }
      if (wake != Wake::kDone) return Ended(wake);
      if (leaving && (!back || w.error == ERROR_OPERATION_ABORTED)) return g_leaving_stop;
      if (!back) return kStalled;
      if (w.error != NO_ERROR) return StreamError(handle, w.error);
      if (w.moved == 0) return kWriteCameShort;
      if (leaving && w.moved < chunk) return g_leaving_stop;
    }
    return HostOk();
  }

  // The socket under its event, from the first call that moves bytes on it.
  bool SocketReady(SOCKET s) {
    if (socket_event_ != nullptr) return true;
    socket_event_ = WSACreateEvent();
    if (socket_event_ == WSA_INVALID_EVENT) {
      socket_event_ = nullptr;
      return false;
    }
    if (WSAEventSelect(s, socket_event_, FD_READ | FD_WRITE | FD_CLOSE) != 0) {
      WSACloseEvent(socket_event_);
      socket_event_ = nullptr;
      return false;
    }
    event_socket_ = s;
    return true;
  }

  // The call is made first and waited for only when it would block, so no
  // event that came before the wait is missed.
  HostResult SocketRead(int handle, char* buffer, DWORD want, size_t* done) {
    SOCKET s = reinterpret_cast<SOCKET>(g_handles[handle]);
    if (!SocketReady(s)) return StreamError(handle, static_cast<DWORD>(WSAGetLastError()));
    int chunk = static_cast<int>(want < kWorkerBlock ? want : kWorkerBlock);
    for (;;) {
      int n = recv(s, buffer, chunk, 0);
      if (n >= 0) {
        *done = static_cast<size_t>(n);  // 0: the caller's side has closed
        return HostOk();
      }
      int error = WSAGetLastError();
      if (error != WSAEWOULDBLOCK) return StreamError(handle, static_cast<DWORD>(error));
      if (g_leaving) return g_leaving_stop;  // the caller's input is not waited for any more
      Wake wake = AwaitSocket(idle_limit_ms_ > 0);
      if (wake != Wake::kDone) return Ended(wake);
    }
  }

  HostResult SocketWrite(int handle, const char* bytes, size_t size, size_t* done) {
    SOCKET s = reinterpret_cast<SOCKET>(g_handles[handle]);
    if (!SocketReady(s)) return StreamError(handle, static_cast<DWORD>(WSAGetLastError()));
    while (*done < size) {
      if (BreakPending()) return BreakStop();
      size_t left = size - *done;
      int chunk = static_cast<int>(left < kWorkerBlock ? left : kWorkerBlock);
      int n = send(s, bytes + *done, chunk, 0);
      if (n > 0) {
        *done += static_cast<size_t>(n);
        continue;
      }
      int error = n == 0 ? WSAEWOULDBLOCK : WSAGetLastError();
      if (error != WSAEWOULDBLOCK) return StreamError(handle, static_cast<DWORD>(error));
      // On the way out what the connection does not take at once is dropped.
      if (g_leaving) return g_leaving_stop;
      Wake wake = AwaitSocket(idle_limit_ms_ > 0);
      if (wake != Wake::kDone) return Ended(wake);
    }
    return HostOk();
  }

  Wake AwaitSocket(bool idle_bounded) {
    Wake wake = AwaitEvent(socket_event_, idle_bounded);
    if (wake == Wake::kDone) {
      // Takes the events it recorded and resets it; the call tells the rest.
      WSANETWORKEVENTS events;
      WSAEnumNetworkEvents(event_socket_, socket_event_, &events);
    }
    return wake;
  }

  // The board's socket as the door found it: blocking, no event selected.
  void GiveSocketBack() {
    if (socket_event_ == nullptr) return;
    WSAEventSelect(event_socket_, nullptr, 0);
    u_long blocking = 0;
    ioctlsocket(event_socket_, static_cast<long>(FIONBIO), &blocking);
    WSACloseEvent(socket_event_);
    socket_event_ = nullptr;
  }

  static HostResult Ended(Wake wake) {
    if (wake == Wake::kBreak) return BreakStop();
    if (wake == Wake::kIdle) return IdleStop();
    return kStalled;
  }

  HostResult Sync(int handle) override {
    if (BreakPending()) return BreakStop();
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
    if (BreakPending()) return BreakStop();
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!GetFileAttributesExA(path, GetFileExInfoStandard, &data)) {
      return FromError(GetLastError());
    }
    *size = (uint64_t{data.nFileSizeHigh} << 32) | data.nFileSizeLow;
    return HostOk();
  }

  // What the attributes tell; a file another program holds against writers
  // is found out only by the open itself.
  // Names differ in case only on a file system that ignores case here, so
  // the name as asked is the name found.
  HostResult Lookup(const char* path, EntryKind* kind, char* actual, size_t capacity) override {
    *kind = EntryKind::kMissing;
    if (BreakPending()) return BreakStop();
    size_t length = std::strlen(path);
    if (length >= capacity) return FromError(ERROR_FILENAME_EXCED_RANGE);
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
    if (BreakPending()) return BreakStop();
    return CurrentDirectoryNow(out, capacity);
  }

  static HostResult CurrentDirectoryNow(char* out, size_t capacity) {
    DWORD n = GetCurrentDirectoryA(static_cast<DWORD>(capacity), out);
    if (n == 0) return FromError(GetLastError());
    if (n >= capacity) return FromError(ERROR_FILENAME_EXCED_RANGE);
    return HostOk();
  }

  // No break here: the rule of names asks it in the middle of FullName,
  // which takes a failure for "that drive's root".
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
    if (BreakPending()) return BreakStop();
    HostPath current;
    HostPath full;
    current.Clear();
    HostResult r = CurrentDirectoryNow(current.text, sizeof current.text);
    if (!r.ok()) return r;
    current.size = std::strlen(current.text);
    if (!TextualFullName(PathStyle::kDriveLetter, path, current.view(), *this, &full) ||
        full.size >= capacity) {
      return FromError(ERROR_FILENAME_EXCED_RANGE);
    }
    std::memcpy(out, full.text, full.size + 1);
    return HostOk();
  }

  HostResult SetConsoleColor(uint8_t color) override {
    if (BreakPending()) return BreakStop();
    CONSOLE_SCREEN_BUFFER_INFO screen;
    if (!GetConsoleScreenBufferInfo(g_handles[2], &screen)) return FromError(GetLastError());
    if (!colors_saved_) {
      saved_colors_ = screen.wAttributes;
      colors_saved_ = true;
    }
    // The background is that of the cell under the cursor, without blinking.
    WORD cell = screen.wAttributes;
    DWORD got = 0;
    if (!ReadConsoleOutputAttribute(g_handles[2], &cell, 1, screen.dwCursorPosition, &got) ||
        got != 1) {
      cell = screen.wAttributes;
    }
    WORD attributes = static_cast<WORD>((cell & 0x70) | (color & 0x0F));
    if (!SetConsoleTextAttribute(g_handles[2], attributes)) return FromError(GetLastError());
    return HostOk();
  }

  HostResult ClearConsole() override {
    if (BreakPending()) return BreakStop();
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

  // No break here: the colours go back on every way out.
  HostResult RestoreConsoleColors() override {
    if (!colors_saved_) return HostOk();
    if (!SetConsoleTextAttribute(g_handles[2], saved_colors_)) return FromError(GetLastError());
    return HostOk();
  }

  HostResult Pause(unsigned milliseconds) override {
    if (g_leaving) return HostOk();
    if (BreakPending()) return BreakStop();
    if (!BreaksWatched()) {
      Sleep(milliseconds);
      return HostOk();
    }
    DWORD woke = WaitForSingleObject(g_break_event, milliseconds);
    if (woke == WAIT_OBJECT_0) return BreakStop();
    if (woke == WAIT_FAILED) return FromError(GetLastError());
    return HostOk();
  }

  [[noreturn]] void Exit(int code) override {
    GiveSocketBack();
    g_exit_code.store(code);
    if (g_handler_awaits_exit.exchange(false)) {
      SetEvent(g_exit_event);  // the handler's thread ends the process with `code`
      for (;;) Sleep(INFINITE);
    }
    ::ExitProcess(static_cast<UINT>(code));
  }

 private:
  bool started_ = false;
  bool blocking_[3] = {false, false, false};
  bool socket_[2] = {false, false};    // input, output: a stream socket, driven by Winsock
  bool internet_[2] = {false, false};  // a TCP connection, whoever drives it
  HANDLE socket_event_ = nullptr;      // the socket's event, once it has one
  SOCKET event_socket_ = INVALID_SOCKET;
  bool console_input_ = false;
  uint64_t idle_limit_ms_ = 0;  // 0: wait for ever
  bool idle_clock_started_ = false;
  uint64_t last_caller_byte_ms_ = 0;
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
