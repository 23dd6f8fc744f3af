// The system calls behind the POSIX platform's retry loops, reached through
// one table so that a test can script what the system answers: a call cut
// short by a signal, a descriptor not ready yet, a write that takes part of
// its bytes, a failure that stays. One indirect call per system call; the
// table holds the real calls unless a test puts its own in.
#pragma once

#include <poll.h>
#include <sys/types.h>

#include <cstddef>

namespace nextlogon {

struct PosixCalls {
  ssize_t (*read)(int fd, void* buffer, size_t size);
  ssize_t (*write)(int fd, const void* buffer, size_t size);
  ssize_t (*pread)(int fd, void* buffer, size_t size, off_t offset);
  ssize_t (*pwrite)(int fd, const void* buffer, size_t size, off_t offset);
  int (*poll)(struct pollfd* fds, nfds_t count, int timeout_ms);
  int (*fdatasync)(int fd);
  int (*open)(const char* path, int flags);  // never creates: no mode
};

// The real calls.
extern const PosixCalls kSystemCalls;
// What the platform calls through.
extern PosixCalls g_posix_calls;

}  // namespace nextlogon
