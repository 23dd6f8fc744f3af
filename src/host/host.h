// The platform beneath the door: every service it takes from the operating
// system, and nothing of that system's own types. One implementation exists
// per platform (chosen by the build); tests put their own in its place.
#pragma once

#include <cstddef>
#include <cstdint>

namespace nextlogon {

// The door's own error numbers are those of its run-time error report; a
// platform turns its failures into them at the one place that knows both.
inline constexpr int kBreakRequested = -1;  // a keyboard break, not an error

struct HostResult {
  int number = 0;                // 0, a run-time error number, or kBreakRequested
  const char* reason = nullptr;  // the platform's words for the failure

  bool ok() const { return number == 0; }
};

inline HostResult HostOk() { return HostResult{}; }

enum class Access : uint8_t { ReadOnly, ReadWrite };

enum class EntryKind : uint8_t { Missing, File, Directory };

enum class StandardStream : uint8_t { Input, Output, Console };

struct StreamInfo {
  int handle = -1;
  bool character_device = false;  // delivered at the end of each statement
  bool terminal = false;          // a screen that understands colour
};

// A position for Read/Write meaning "where the stream stands".
inline constexpr uint64_t kStreamPosition = UINT64_MAX;

class Host {
 public:
  virtual ~Host() = default;

  // Binds one of the process's standard streams. For the input stream on a
  // terminal the platform arranges that Enter arrives as a carriage return.
  virtual HostResult OpenStandard(StandardStream which, StreamInfo* info) = 0;

  // Opens an existing file; never creates one.
  virtual HostResult Open(const char* path, Access access, int* handle) = 0;

  // Reads or writes at most `size` bytes at `position` (or at the stream's
  // own position with kStreamPosition). A write is complete or fails; a
  // read may return fewer bytes, and 0 only at the end of the data.
  virtual HostResult Read(int handle, uint64_t position, void* buffer, size_t size,
                          size_t* done) = 0;
  virtual HostResult Write(int handle, uint64_t position, const void* buffer, size_t size) = 0;
  virtual HostResult Sync(int handle) = 0;
  virtual HostResult Close(int handle) = 0;

  // What `path` names. When the exact last component is missing, an entry of
  // the same directory equal to it but for ASCII case stands in for it (the
  // first such in byte order); `actual` receives the name that was found.
  virtual HostResult Lookup(const char* path, EntryKind* kind, char* actual, size_t capacity) = 0;

  // The current directory, absolute.
  virtual HostResult CurrentDirectory(char* out, size_t capacity) = 0;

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
