// A TCP connection on 127.0.0.1 for the Windows tests: the door (or the
// platform under test) gets the server's end, the test is the caller's
// client.
#pragma once

// Winsock's header stands apart, before windows.h.
#include <winsock2.h>
// then the rest of the API
#include <gtest/gtest.h>
#include <windows.h>

#include <string>

namespace nextlogon::testing {

constexpr ULONGLONG kConnectionPatienceMs = 30000;

class Connection {
 public:
  Connection() {
    WSADATA data;
    if (WSAStartup(MAKEWORD(2, 2), &data) != 0) return;
    SOCKET listener = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    int size = sizeof address;
    if (bind(listener, reinterpret_cast<sockaddr*>(&address), size) != 0 ||
        listen(listener, 1) != 0 ||
        getsockname(listener, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
      closesocket(listener);
      return;
    }
    client_ = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    if (connect(client_, reinterpret_cast<sockaddr*>(&address), size) == 0) {
      server_ = accept(listener, nullptr, nullptr);
    }
    closesocket(listener);
    // Only the door's end goes to the door.
    SetHandleInformation(reinterpret_cast<HANDLE>(client_), HANDLE_FLAG_INHERIT, 0);
    SetHandleInformation(reinterpret_cast<HANDLE>(server_), HANDLE_FLAG_INHERIT,
                         HANDLE_FLAG_INHERIT);
  }
  ~Connection() {
    CloseServerEnd();
    if (client_ != INVALID_SOCKET) closesocket(client_);
  }
  bool ok() const { return server_ != INVALID_SOCKET && client_ != INVALID_SOCKET; }
  HANDLE ServerHandle() const { return reinterpret_cast<HANDLE>(server_); }
  // Once the door has its copy: the connection then ends with the door.
  void CloseServerEnd() {
    if (server_ != INVALID_SOCKET) closesocket(server_);
    server_ = INVALID_SOCKET;
  }
  // The client's end closed with a reset, as a client that crashed ends it.
  void Reset() {
    linger hard = {1, 0};
    setsockopt(client_, SOL_SOCKET, SO_LINGER, reinterpret_cast<const char*>(&hard), sizeof hard);
    closesocket(client_);
    client_ = INVALID_SOCKET;
  }
  void Send(const std::string& bytes) {
    EXPECT_EQ(send(client_, bytes.data(), static_cast<int>(bytes.size()), 0),
              static_cast<int>(bytes.size()));
  }
  // Reads until what came holds `text`, the connection ends or the
  // patience runs out.
  bool WaitFor(const std::string& text) {
    ULONGLONG deadline = GetTickCount64() + kConnectionPatienceMs;
    while (received_.find(text) == std::string::npos) {
      ULONGLONG now = GetTickCount64();
      if (now >= deadline) return false;
      fd_set readable;
      FD_ZERO(&readable);
      FD_SET(client_, &readable);
      timeval left = {static_cast<long>((deadline - now) / 1000),
                      static_cast<long>((deadline - now) % 1000 * 1000)};
      if (select(0, &readable, nullptr, nullptr, &left) <= 0) return false;
      char block[512];
      int n = recv(client_, block, sizeof block, 0);
      if (n <= 0) return false;
      received_.append(block, static_cast<size_t>(n));
    }
    return true;
  }
  const std::string& received() const { return received_; }

 private:
  SOCKET server_ = INVALID_SOCKET;
  SOCKET client_ = INVALID_SOCKET;
  std::string received_;
};

}  // namespace nextlogon::testing
