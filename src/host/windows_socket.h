// A socket as the caller's link.
//
// A board may hand the door the caller's TCP connection: as a socket handle
// in NEXTLOGON_SOCKET, or as standard input and output. A socket's handle
// is its SOCKET value. It is driven by Winsock itself, not through ReadFile
// (whose synchronous form a socket made for overlapped use does not keep):
// non-blocking under an event, which a wait watches beside the break event
// and the idle limit. The socket is the board's too, so Exit gives it back
// blocking and with no event selected.
//
// A socket this process's Winsock does not know (wine gives an inherited
// one so: its handle reads and writes, Winsock calls it no socket) is
// driven as a pipe is, through a stream worker. Such a handle is the
// caller's TCP connection only where the board named it so, by number:
// as a standard stream it cannot be told from a pipe that answers no
// question of a pipe's (wine's from a Unix pipeline).
#pragma once

// Winsock's header must precede windows.h wherever both are seen.
#include <winsock2.h>
// then the rest of the API
#include <windows.h>

#include <cstddef>
#include <cstdint>

#include "host/host.h"
#include "host/windows_breaks.h"
#include "host/windows_waits.h"

namespace nextlogon {

enum class SocketKind : uint8_t {
  kNone,
  kWinsock,     // a stream socket that Winsock drives here
  kHandleOnly,  // a socket that only reads and writes through its handle
};

// A handle that may be a socket: of a pipe's type (a socket's type is
// that), yet no pipe.
bool MayBeSocket(HANDLE h);

class CallerSocket {
 public:
  CallerSocket(RunStops* stops, CallerWaits* waits) : stops_(stops), waits_(waits) {}

  // What `h` is as the caller's link. `internet` is what Winsock shows of a
  // socket it knows; a handle that only reads and writes tells nothing of
  // its family.
  SocketKind KindOf(HANDLE h, bool* internet, DWORD* error);

  // On the door's stream `handle` (0 or 1), which is the socket `s`.
  HostResult Read(int handle, SOCKET s, char* buffer, DWORD want, size_t* done);
  HostResult Write(int handle, SOCKET s, const char* bytes, size_t size, size_t* done);

  // The board's socket as the door found it: blocking, no event selected.
  void GiveBack();

 private:
  bool IsStreamSocket(HANDLE h, bool* internet, DWORD* error);
  bool Ready(SOCKET s);
  Wake Await(bool idle_bounded);

  RunStops* stops_;
  CallerWaits* waits_;
  bool winsock_started_ = false;
  HANDLE event_ = nullptr;  // the socket's event, once it has one
  SOCKET event_socket_ = INVALID_SOCKET;
};

}  // namespace nextlogon
