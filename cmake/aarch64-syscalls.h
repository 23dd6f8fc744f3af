// Forced into the tests of an aarch64 build (see CMakeLists.txt). aarch64
// has only the newer system calls: the C library makes open, poll and
// select with openat, ppoll and pselect6. The tests that look for the door
// blocked in a call name the older ones too, as x86-64 has them; here they
// are the newer ones again.
#pragma once
#include <sys/syscall.h>
#ifndef SYS_open
#define SYS_open SYS_openat
#endif
#ifndef SYS_poll
#define SYS_poll SYS_ppoll
#endif
#ifndef SYS_select
#define SYS_select SYS_pselect6
#endif
