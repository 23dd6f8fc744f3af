// A platform for a caller on a telnet connection that the door is handed
// itself: the caller's streams go through the protocol (host/telnet.h),
// and the door edits and echoes the reply as it does on a terminal. Every
// other call goes to the platform beneath, unchanged.
#pragma once

#include <cstddef>

#include "host/host.h"
#include "host/line_editor.h"
#include "host/telnet.h"

namespace nextlogon {

class TelnetHost final : public HostWrapper {
 public:
  explicit TelnetHost(Host* target) : HostWrapper(target) {}

  // Starts the connection on the caller's streams, once they are bound:
  // the door's offers go out on `output`.
  HostResult Start(int output, int input);
  HostResult Read(int handle, uint64_t position, void* buffer, size_t size, size_t* done) override;
  HostResult Write(int handle, uint64_t position, const void* buffer, size_t size,
                   size_t* done) override;

 private:
  // The bytes as they are, on the connection.
  HostResult Send(const char* bytes, size_t size);
  HostResult SendReplies();
  HostResult SendEscaped(const char* bytes, size_t size, size_t* done);
  HostResult ReadLine();

  int input_ = -1;
  int output_ = -1;
  Telnet telnet_{};
  LineEditor editor_{};
  unsigned char raw_[128];
  size_t raw_position_ = 0;
  size_t raw_filled_ = 0;
  size_t ready_position_ = 0;  // the ended line being handed over
  size_t ready_length_ = 0;
};

}  // namespace nextlogon
