// The system calls behind the POSIX platform's loops, reached through one
// table so that a test can script what the system answers: a call cut
// short by a signal, a descriptor not ready yet, a write that takes part of
// its bytes, a failure that stays, a wait that runs out, a signal let in by
// the one wait. One indirect call per system call; the table holds the
// real calls unless a test puts its own in.
#pragma once

#include <poll.h>
#include <signal.h>
#include <sys/types.h>
#include <time.h>

#include <cstddef>

namespace nextlogon {

struct PosixCalls {
  ssize_t (*read)(int fd, void* buffer, size_t size);
  ssize_t (*write)(int fd, const void* buffer, size_t size);
  ssize_t (*recv)(int fd, void* buffer, size_t size, int flags);
  ssize_t (*send)(int fd, const void* buffer, size_t size, int flags);
  ssize_t (*pread)(int fd, void* buffer, size_t size, off_t offset);
  ssize_t (*pwrite)(int fd, const void* buffer, size_t size, off_t offset);
  // The one wait: the only call made with the door's signals let in.
  int (*ppoll)(struct pollfd* fds, nfds_t count, const struct timespec* timeout,
               const sigset_t* mask);
  int (*fdatasync)(int fd);
  int (*open)(const char* path, int flags);  // never creates: no mode
  // The monotonic clock the idle limit and the pause are measured on.
  int (*clock_gettime)(clockid_t clock, struct timespec* now);
  // How many bytes written to a terminal it has not sent yet (TIOCOUTQ);
  // on a socket the same request (SIOCOUTQ) tells those its peer has not
  // acknowledged (TCP) or not read (a socket pair).
  int (*output_queue)(int fd, int* bytes);
};

// The real calls.
extern const PosixCalls kSystemCalls;
// What the platform calls through.
extern PosixCalls g_posix_calls;

}  // namespace nextlogon
