#include "host/windows_files.h"

#include <cstring>

#include "host/errors.h"
#include "host/path_rules.h"

namespace nextlogon {
namespace {

// What Open says of a directory under the name, before or after trying it.
const HostResult kIsDirectory = HostError(kAccessDenied, "Is a directory");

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

}  // namespace

HANDLE WindowsFiles::Of(int handle) const {
  if (handle < 0 || handle >= kMaxHandles) return nullptr;
  return handles_[handle];
}

HostResult WindowsFiles::Open(const char* path, Access access, int* handle) {
  int slot = 3;
  while (slot < kMaxHandles && handles_[slot] != nullptr) ++slot;
  if (slot == kMaxHandles) return reasons_->FromError(ERROR_TOO_MANY_OPEN_FILES);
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
    return reasons_->FromError(error);
  }
  // A device or a pipe under the name (NUL, COM1, \\.\PIPE\...) is no board file.
  BY_HANDLE_FILE_INFORMATION file;
  if (GetFileType(h) != FILE_TYPE_DISK || !GetFileInformationByHandle(h, &file) ||
      (file.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
    CloseHandle(h);
    return HostError(kAccessDenied, "Not a regular file");
  }
  handles_[slot] = h;
  *handle = slot;
  return HostOk();
}

HostResult WindowsFiles::Sync(int handle) {
  HANDLE h = Of(handle);
  if (h == nullptr) return kNotOpen;
  if (!FlushFileBuffers(h)) return reasons_->FromError(GetLastError());
  return HostOk();
}

HostResult WindowsFiles::Close(int handle) {
  HANDLE h = Of(handle);
  if (h == nullptr) return kNotOpen;
  handles_[handle] = nullptr;
  if (!CloseHandle(h)) return reasons_->FromError(GetLastError());
  return HostOk();
}

HostResult WindowsFiles::FileSize(const char* path, uint64_t* size) {
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (!GetFileAttributesExA(path, GetFileExInfoStandard, &data)) {
    return reasons_->FromError(GetLastError());
  }
  *size = (uint64_t{data.nFileSizeHigh} << 32) | data.nFileSizeLow;
  return HostOk();
}

// What the attributes tell; a file another program holds against writers
// is found out only by the open itself.
// Names differ in case only on a file system that ignores case here, so
// the name as asked is the name found.
HostResult WindowsFiles::Lookup(const char* path, EntryKind* kind, char* actual, size_t capacity) {
  size_t length = std::strlen(path);
  if (length >= capacity) return reasons_->FromError(ERROR_FILENAME_EXCED_RANGE);
  std::memcpy(actual, path, length + 1);
  DWORD attributes = GetFileAttributesA(path);
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    DWORD error = GetLastError();
    return MeansMissing(error) ? HostOk() : reasons_->FromError(error);
  }
  *kind = attributes & FILE_ATTRIBUTE_DIRECTORY ? EntryKind::kDirectory : EntryKind::kFile;
  return HostOk();
}

HostResult WindowsFiles::CurrentDirectory(char* out, size_t capacity) {
  DWORD n = GetCurrentDirectoryA(static_cast<DWORD>(capacity), out);
  if (n == 0) return reasons_->FromError(GetLastError());
  if (n >= capacity) return reasons_->FromError(ERROR_FILENAME_EXCED_RANGE);
  return HostOk();
}

HostResult WindowsFiles::DriveDirectory(char letter, char* out, size_t capacity) {
  const char drive[3] = {letter, ':', 0};
  DWORD n = GetFullPathNameA(drive, static_cast<DWORD>(capacity), out, nullptr);
  if (n == 0) return reasons_->FromError(GetLastError());
  if (n >= capacity) return reasons_->FromError(ERROR_FILENAME_EXCED_RANGE);
  return HostOk();
}

// The classic rule, by the text alone: the drive's current directory, "."
// and ".." resolved, letters upper-cased. The name found is opened as
// given, and this is the name that file has.
HostResult WindowsFiles::FullName(const char* path, char* out, size_t capacity, Host& drives) {
  HostPath current;
  HostPath full;
  current.Clear();
  HostResult r = CurrentDirectory(current.text, sizeof current.text);
  if (!r.ok()) return r;
  current.size = std::strlen(current.text);
  if (!TextualFullName(PathStyle::kDriveLetter, path, current.view(), drives, &full) ||
      full.size >= capacity) {
    return reasons_->FromError(ERROR_FILENAME_EXCED_RANGE);
  }
  std::memcpy(out, full.text, full.size + 1);
  return HostOk();
}

}  // namespace nextlogon
