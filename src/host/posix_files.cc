#include "host/posix_files.h"

#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include "host/errors.h"
#include "host/posix_calls.h"
#include "host/posix_errors.h"

namespace nextlogon {
namespace {

// Why Open refuses what is under a name that is no regular file.
HostResult NotRegularFile(mode_t mode) {
  return S_ISDIR(mode) ? FromErrno(EISDIR)
                       : HostError(ErrorNumberFromErrno(EACCES), "Not a regular file");
}

}  // namespace

// Why `path` cannot be looked at: for a link that points nowhere, where it
// points.
HostResult PosixFiles::LookFailure(const char* path, int e) {
  char target[PATH_MAX];
  ssize_t n = e == ENOENT ? readlink(path, target, sizeof target) : -1;
  if (n <= 0 || static_cast<size_t>(n) >= sizeof target) return FromErrno(e);
  target[n] = 0;
  snprintf(link_words_, sizeof link_words_, "a link to %s, which does not exist", target);
  return HostError(ErrorNumberFromErrno(e), link_words_);
}

HostResult PosixFiles::Open(const char* path, Access access, int* handle) {
  if (signals_->BreakPending()) return signals_->TakeBreak();
  // Looked at first: what is no regular file is refused without being
  // opened, so that a named pipe never lets a program at its other end go.
  struct stat looked;
  if (stat(path, &looked) != 0) return LookFailure(path, errno);
  if (!S_ISREG(looked.st_mode)) return NotRegularFile(looked.st_mode);
  // The ordinary blocking open: a lease another program holds on the file
  // (NFS delegations and Samba oplocks are leases) is waited for as the
  // system makes every open wait for it, not refused.
  int flags = (access == Access::kReadOnly ? O_RDONLY : O_RDWR) | O_CLOEXEC | O_NOCTTY;
  for (;;) {
    int fd = signals_->OpenLettingBreaksIn(path, flags);
    if (fd >= 0) {
      // The file opened must be the one looked at: the name may have come
      // to mean something else between the two.
      struct stat st;
      if (fstat(fd, &st) != 0) {
        int e = errno;
        close(fd);
        return FromErrno(e);
      }
      if (!S_ISREG(st.st_mode)) {
        close(fd);
        return NotRegularFile(st.st_mode);
      }
      if (st.st_dev != looked.st_dev || st.st_ino != looked.st_ino) {
        close(fd);
        return HostError(ErrorNumberFromErrno(EACCES), "Replaced while it was opened");
      }
      *handle = fd;
      return HostOk();
    }
    if (errno != EINTR) return FromErrno(errno);
    if (signals_->BreakPending()) return signals_->TakeBreak();
  }
}

HostResult PosixFiles::ReadAt(int handle, uint64_t position, void* buffer, size_t size,
                              size_t* done) {
  *done = 0;
  for (;;) {
    if (signals_->BreakPending()) return signals_->TakeBreak();
    ssize_t n = g_posix_calls.pread(handle, buffer, size, static_cast<off_t>(position));
    if (n >= 0) {
      *done = static_cast<size_t>(n);
      signals_->CountFileBytes(*done);
      return HostOk();
    }
    if (errno != EINTR) return FromErrno(errno);
  }
}

HostResult PosixFiles::WriteAt(int handle, uint64_t position, const char* bytes, size_t size,
                               size_t* done) {
  *done = 0;
  while (*done < size) {
    if (signals_->BreakPending()) return signals_->TakeBreak();
    ssize_t n = g_posix_calls.pwrite(handle, bytes + *done, size - *done,
                                     static_cast<off_t>(position + *done));
    if (n < 0) {
      if (errno == EINTR) continue;
      return FromErrno(errno);
    }
    if (n == 0) return HostError(kShortWrite, DefaultReason(kShortWrite));
    *done += static_cast<size_t>(n);
  }
  return HostOk();
}

HostResult PosixFiles::Sync(int handle) {
  if (signals_->BreakPending()) return signals_->TakeBreak();
  while (g_posix_calls.fdatasync(handle) != 0) {
    if (errno != EINTR) return FromErrno(errno);
  }
  return HostOk();
}

HostResult PosixFiles::Close(int handle) {
  if (close(handle) != 0 && errno != EINTR) return FromErrno(errno);
  return HostOk();
}

HostResult PosixFiles::Size(const char* path, uint64_t* size) {
  if (signals_->BreakPending()) return signals_->TakeBreak();
  struct stat st;
  if (stat(path, &st) != 0) return FromErrno(errno);
  *size = static_cast<uint64_t>(st.st_size);
  return HostOk();
}

}  // namespace nextlogon
