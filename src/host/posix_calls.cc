/*
 * Fills the table of real system calls and starts the platform's replaceable copy from it.
 */
#include "host/posix_calls.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

namespace nextlogon {
namespace {

// open and ioctl are variadic; these wrappers give them the table's fixed signatures.
int OpenExisting(const char* path, int flags) { return open(path, flags); }
int OutputQueue(int fd, int* bytes) { return ioctl(fd, TIOCOUTQ, bytes); }

}  // namespace

// Filled by position: the order must follow PosixCalls' fields.
const PosixCalls kSystemCalls = {read,  write,     recv,         send,          pread,      pwrite,
                                 ppoll, fdatasync, OpenExisting, clock_gettime, OutputQueue};
PosixCalls g_posix_calls = kSystemCalls;

}  // namespace nextlogon
