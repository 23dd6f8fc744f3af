// The platform beneath the door: every service it takes from the operating
// system, and nothing of that system's own types. One implementation exists
// per platform (chosen by the build); tests put their own in its place.
#pragma once

#include <cstddef>
#include <cstdint>

namespace nextlogon {

inline constexpr size_t kMaxPath = 4096;  // the platform's own limit (PATH_MAX)

// The door's own error numbers are those of its run-time error report; a
// platform turns its failures into them at the one place that knows both.
inline constexpr int kBreakRequested = -1;  // a keyboard break, not an error
inline constexpr int kHungUp = -2;          // the caller's connection has gone
inline constexpr int kIdleTimeout = -3;     // the caller sent nothing for the idle limit

struct HostResult {
  int number = 0;                // 0, a run-time error number, or one of the above
  const char* reason = nullptr;  // the platform's words for the failure

  bool ok() const { return number == 0; }
};

inline HostResult HostOk() { return HostResult{}; }

enum class Access : uint8_t { kReadOnly, kReadWrite };

// A board file is a regular file; anything else under its name (a
// directory, a device, a pipe) never stands in for one.
enum class EntryKind : uint8_t { kMissing, kFile, kDirectory, kOther };

enum class StandardStream : uint8_t { kInput, kOutput, kConsole };

struct StreamInfo {
  int handle = -1;
  // The output stream's: delivered at the end of each statement (the
  // console always is, and the input has no statements).
  bool character_device = false;
  bool terminal = false;  // a screen that understands colour
};

// A position for Read/Write meaning "where the stream stands".
inline constexpr uint64_t kStreamPosition = UINT64_MAX;

class Host {
 public:
  virtual ~Host() = default;

  // Binds one of the process's standard streams. Reading the input stream
  // on a terminal gives the caller's edited line, ended by a carriage return,
  // with the echo already on the caller's screen. On the caller's streams
  // (input and output) a connection that has gone is kHungUp, not an error.
  virtual HostResult OpenStandard(StandardStream which, StreamInfo* info) = 0;

  // How long a read of the input stream waits for the caller's next byte
  // before it gives kIdleTimeout; 0 waits for ever.
  virtual void SetInputIdleLimit(unsigned seconds) = 0;

  // While held, a break is kept for later: a step that must not be cut in
  // two (the write-back and its sync) runs to its end.
  virtual void HoldBreaks(bool hold) = 0;

  // What a break ends the run with where the platform ends it itself (the
  // run parked in a blocking call): `exit_code`, after the `echo_size` bytes
  // at `echo` on the console. The door decides both; they stay valid.
  virtual void SetBreakEnding(int exit_code, const char* echo, size_t echo_size) = 0;

  // Opens an existing regular file; never creates one. Anything else under
  // that name is refused (a directory as "Is a directory", error 5).
  virtual HostResult Open(const char* path, Access access, int* handle) = 0;

  // Reads or writes at most `size` bytes at `position` (or at the stream's
  // own position with kStreamPosition); `done` receives how many went. A
  // read may return fewer bytes, and 0 only at the end of the data. A write
  // is complete when it succeeds; when it fails (or a break cuts it short)
  // `done` tells how much of it was delivered all the same, so that only
  // the rest is sent again.
  virtual HostResult Read(int handle, uint64_t position, void* buffer, size_t size,
                          size_t* done) = 0;
  virtual HostResult Write(int handle, uint64_t position, const void* buffer, size_t size,
                           size_t* done) = 0;
  virtual HostResult Sync(int handle) = 0;
  virtual HostResult Close(int handle) = 0;

  // The size in bytes of the file `path` names.
  virtual HostResult FileSize(const char* path, uint64_t* size) = 0;

  // The refusal that Open(path, access) would meet, told without opening
  // the file (as far as the platform can tell beforehand).
  virtual HostResult CanOpen(const char* path, Access access) = 0;

  // What `path` names, following links. When the exact name is not a
  // regular file, an entry of the same directory equal to it but for ASCII
  // case that is one stands in for it (the first such in byte order);
  // `actual` receives the name that was found. A missing name is no
  // failure; a name the system refuses to examine is.
  virtual HostResult Lookup(const char* path, EntryKind* kind, char* actual, size_t capacity) = 0;

  // The current directory, absolute.
  virtual HostResult CurrentDirectory(char* out, size_t capacity) = 0;

  // The absolute name under which the system opens `path`, by the
  // platform's own rule of resolving names. Where links exist, "a/link/.."
  // is not "a": the directory part is resolved as the system resolves it
  // (links first, then ".."), and the last component follows it as given.
  // With drive letters the rule is textual (host/path_rules.h).
  virtual HostResult FullName(const char* path, char* out, size_t capacity) = 0;

  // The current directory of drive `letter` ('A' to 'Z'), on a platform
  // whose names carry drive letters; elsewhere there are none to ask about.
  virtual HostResult DriveDirectory(char letter, char* out, size_t capacity);

  // The local console when it is a screen (StreamInfo::terminal): the text
  // colour set to `colour` of the 16-colour palette with the background
  // kept, the screen cleared in the colours set with the cursor at the top
  // left, and the colours as they were found put back.
  virtual HostResult SetConsoleColour(uint8_t colour) = 0;
  virtual HostResult ClearConsole() = 0;
  virtual HostResult RestoreConsoleColours() = 0;

  virtual HostResult Pause(unsigned milliseconds) = 0;

  // The one way out of the process.
  [[noreturn]] virtual void Exit(int code) = 0;
};

// The process-wide platform; set once before the run starts.
Host& TheHost();
void SetHost(Host* host);

// Ends the process through the platform; never comes back even from a
// platform whose Exit does.
[[noreturn]] void ExitProcess(int code);

// The platform of the build, for the program's own main.
Host& PlatformHost();

// The command line after the program's name exactly as the system handed
// it over, where it has one; nullptr where only the C library's words are.
const char* PlatformCommandTail();

}  // namespace nextlogon
