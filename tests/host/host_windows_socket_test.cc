// The Windows platform with a socket as the caller's link, in this process:
// here Winsock knows the socket (wine shows an inherited one to a door only
// through its handle), so its own way of driving one is what is tested.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "host/errors.h"
#include "host/host.h"
#include "testing/windows_connection.h"

namespace nextlogon::testing {
namespace {

// One test, in order: a stop leaves the platform on its way out for the
// rest of the process, as it leaves a run.
TEST(WindowsSocket, ASocketHandleCarriesTheCallerAndItsResetIsAHangUp) {
  Host& host = PlatformHost();
  EXPECT_EQ(host.UseCallerSocket(0).error, kInvalidHandle);
  Connection connection;
  ASSERT_TRUE(connection.ok()) << "no connection on 127.0.0.1: error " << WSAGetLastError();
  uint64_t number = reinterpret_cast<uintptr_t>(connection.ServerHandle());
  ASSERT_TRUE(host.UseCallerSocket(number).ok());

  StreamInfo input;
  StreamInfo output;
  ASSERT_TRUE(host.OpenStandard(StandardStream::kInput, &input).ok());
  ASSERT_TRUE(host.OpenStandard(StandardStream::kOutput, &output).ok());
  EXPECT_TRUE(input.internet_socket) << "a TCP connection: telnet is the door's to speak";

  size_t done = 0;
  ASSERT_TRUE(host.Write(output.handle, kStreamPosition, "the screen", 10, &done).ok());
  EXPECT_EQ(done, 10u);
  EXPECT_TRUE(connection.WaitFor("the screen")) << connection.received();

  // A read that finds nothing waits for the caller's bytes, not for more.
  host.SetIdleLimit(30);
  connection.Send("2\r");
  char reply[16];
  ASSERT_TRUE(host.Read(input.handle, kStreamPosition, reply, sizeof reply, &done).ok());
  EXPECT_EQ(std::string(reply, done), "2\r");

  // The reset is a hang-up, or (as wine gives it) the end of the data,
  // which the door takes for one; never a failure, never a wait.
  connection.Reset();
  HostResult gone = host.Read(input.handle, kStreamPosition, reply, sizeof reply, &done);
  EXPECT_TRUE(gone.stop == Stop::kHangUp || gone.ok())
      << (gone.reason != nullptr ? gone.reason : "") << " " << gone.error;
  EXPECT_EQ(done, 0u);
}

}  // namespace
}  // namespace nextlogon::testing
