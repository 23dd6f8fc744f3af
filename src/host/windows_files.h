// The door's handles on Windows and what is done with them apart from the
// caller's link: the board's files, their names, the current directories.
#pragma once

// Winsock's header must precede windows.h wherever both are seen.
#include <winsock2.h>
// then the rest of the API
#include <windows.h>

#include <cstddef>
#include <cstdint>

#include "host/host.h"
#include "host/windows_reasons.h"

namespace nextlogon {

// The door's handles are indexes here: 0, 1 and 2 the standard streams,
// the board's files after them.
class WindowsFiles {
 public:
  explicit WindowsFiles(SystemReasons* reasons) : reasons_(reasons) {}

  // nullptr for an index that holds no handle.
  HANDLE Of(int handle) const;
  void SetStandard(int index, HANDLE h) { handles_[index] = h; }

  HostResult Open(const char* path, Access access, int* handle);
  HostResult Sync(int handle);
  HostResult Close(int handle);

  HostResult FileSize(const char* path, uint64_t* size);
  HostResult Lookup(const char* path, EntryKind* kind, char* actual, size_t capacity);
  HostResult CurrentDirectory(char* out, size_t capacity);
  HostResult DriveDirectory(char letter, char* out, size_t capacity);
  // By the rule of names, with the other drives' current directories asked
  // of `drives`.
  HostResult FullName(const char* path, char* out, size_t capacity, Host& drives);

 private:
  static constexpr int kMaxHandles = 16;

  SystemReasons* reasons_;
  HANDLE handles_[kMaxHandles] = {};
};

}  // namespace nextlogon
