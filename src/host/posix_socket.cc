/*
 * Checks a descriptor number handed to the process, then puts that socket on descriptors 0 and 1.
 * Check only examines and changes no descriptor. Take tests nothing itself and narrows the number
 * to int, so it may only follow a Check that passed.
 */
#include "host/posix_socket.h"

#include <errno.h>
#include <limits.h>
#include <stdio.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include "host/errors.h"
#include "host/posix_errors.h"

namespace nextlogon {

HostResult PosixCallerSocket::Check(uint64_t number) {
  const char* what = nullptr;
  struct stat st;
  int type = 0;
  socklen_t size = sizeof type;
  // Tested before the casts below: narrowed to int, 4294967296 would come out as descriptor 0.
  if (number > static_cast<uint64_t>(INT_MAX)) {
    what = "is no descriptor number";
  } else if (fstat(static_cast<int>(number), &st) != 0) {
    what = errno == EBADF ? "is not open" : "cannot be examined";
  } else if (!S_ISSOCK(st.st_mode)) {
    what = "is not a socket";
  } else if (getsockopt(static_cast<int>(number), SOL_SOCKET, SO_TYPE, &type, &size) != 0 ||
             type != SOCK_STREAM) {
    what = "is not a stream socket";
  }
  if (what == nullptr) return HostOk();
  // Formatted once, for a refusal: the number is the sysop's clue.
  snprintf(words_, sizeof words_, "descriptor %llu %s", static_cast<unsigned long long>(number),
           what);
  return HostError(kInvalidHandle, words_);
}

HostResult PosixCallerSocket::Take(uint64_t number) {
  const int fd = static_cast<int>(number);
  // The original number stays open beside its copies; if it is 0 or 1 already, that dup2 changes
  // nothing.
  if (dup2(fd, STDIN_FILENO) < 0 || dup2(fd, STDOUT_FILENO) < 0) return FromErrno(errno);
  return HostOk();
}

}  // namespace nextlogon
