#include "host/windows_socket.h"

namespace nextlogon {
namespace {

constexpr DWORD kSocketBlock = 4096;  // one call's most, as a stream worker's block

}  // namespace

bool MayBeSocket(HANDLE h) {
  if (GetFileType(h) != FILE_TYPE_PIPE) return false;
  DWORD flags = 0;
  return GetNamedPipeInfo(h, &flags, nullptr, nullptr, nullptr) == 0;
}

SocketKind CallerSocket::KindOf(HANDLE h, bool* internet, DWORD* error) {
  *internet = false;
  if (IsStreamSocket(h, internet, error)) return SocketKind::kWinsock;
  if (*error != WSAENOTSOCK || !MayBeSocket(h)) return SocketKind::kNone;
  return SocketKind::kHandleOnly;
}

// Whether `h` is a stream socket that Winsock knows; `internet` tells
// whether it is of an internet family (a TCP connection). Winsock is
// started at the first question, so a door on pipes and files never
// starts it.
bool CallerSocket::IsStreamSocket(HANDLE h, bool* internet, DWORD* error) {
  if (!winsock_started_) {
    WSADATA data;
    int failed = WSAStartup(MAKEWORD(2, 2), &data);
    if (failed != 0) {
      *error = static_cast<DWORD>(failed);
      return false;
    }
    winsock_started_ = true;
  }
  SOCKET s = reinterpret_cast<SOCKET>(h);
  int type = 0;
  int size = sizeof type;
  if (getsockopt(s, SOL_SOCKET, SO_TYPE, reinterpret_cast<char*>(&type), &size) != 0) {
    *error = static_cast<DWORD>(WSAGetLastError());
    return false;
  }
  if (type != SOCK_STREAM) {
    *error = ERROR_INVALID_HANDLE;
    return false;
  }
  sockaddr_storage address;
  int length = sizeof address;
  *internet = getsockname(s, reinterpret_cast<sockaddr*>(&address), &length) == 0 &&
              (address.ss_family == AF_INET || address.ss_family == AF_INET6);
  return true;
}

// The socket under its event, from the first call that moves bytes on it.
bool CallerSocket::Ready(SOCKET s) {
  if (event_ != nullptr) return true;
  event_ = WSACreateEvent();
  if (event_ == WSA_INVALID_EVENT) {
    event_ = nullptr;
    return false;
  }
  if (WSAEventSelect(s, event_, FD_READ | FD_WRITE | FD_CLOSE) != 0) {
    WSACloseEvent(event_);
    event_ = nullptr;
    return false;
  }
  event_socket_ = s;
  return true;
}

// The call is made first and waited for only when it would block, so no
// event that came before the wait is missed.
HostResult CallerSocket::Read(int handle, SOCKET s, char* buffer, DWORD want, size_t* done) {
  if (!Ready(s)) return waits_->StreamFailure(handle, static_cast<DWORD>(WSAGetLastError()));
  int chunk = static_cast<int>(want < kSocketBlock ? want : kSocketBlock);
  for (;;) {
    int n = recv(s, buffer, chunk, 0);
    if (n >= 0) {
      *done = static_cast<size_t>(n);  // 0: the caller's side has closed
      return HostOk();
    }
    int error = WSAGetLastError();
    if (error != WSAEWOULDBLOCK) return waits_->StreamFailure(handle, static_cast<DWORD>(error));
    // The caller's input is not waited for any more.
    if (stops_->leaving()) return stops_->leaving_stop();
    Wake wake = Await(waits_->idle_limited());
    if (wake != Wake::kDone) return waits_->Ended(wake);
  }
}

HostResult CallerSocket::Write(int handle, SOCKET s, const char* bytes, size_t size, size_t* done) {
  if (!Ready(s)) return waits_->StreamFailure(handle, static_cast<DWORD>(WSAGetLastError()));
  while (*done < size) {
    if (stops_->BreakPending()) return stops_->BreakStop();
    size_t left = size - *done;
    int chunk = static_cast<int>(left < kSocketBlock ? left : kSocketBlock);
    int n = send(s, bytes + *done, chunk, 0);
    if (n > 0) {
      *done += static_cast<size_t>(n);
      continue;
    }
    int error = n == 0 ? WSAEWOULDBLOCK : WSAGetLastError();
    if (error != WSAEWOULDBLOCK) return waits_->StreamFailure(handle, static_cast<DWORD>(error));
    // On the way out what the connection does not take at once is dropped.
    if (stops_->leaving()) return stops_->leaving_stop();
    Wake wake = Await(waits_->idle_limited());
    if (wake != Wake::kDone) return waits_->Ended(wake);
  }
  return HostOk();
}

Wake CallerSocket::Await(bool idle_bounded) {
  Wake wake = waits_->AwaitEvent(event_, idle_bounded);
  if (wake == Wake::kDone) {
    // Takes the events it recorded and resets it; the call tells the rest.
    WSANETWORKEVENTS events;
    WSAEnumNetworkEvents(event_socket_, event_, &events);
  }
  return wake;
}

void CallerSocket::GiveBack() {
  if (event_ == nullptr) return;
  WSAEventSelect(event_socket_, nullptr, 0);
  u_long blocking = 0;
  ioctlsocket(event_socket_, static_cast<long>(FIONBIO), &blocking);
  WSACloseEvent(event_);
  event_ = nullptr;
}

}  // namespace nextlogon
