// The run's own record of its run-time state: the outcome pending from the
// last step, the standard streams, the ending that failures and stops go
// to, and the command line's words. The run owns it (in its DoorState) and
// hands it to every support and board-file function as their first
// parameter; nothing of it lives anywhere else.
#pragma once

#include <cstdint>

#include "host/host.h"
#include "support/failure.h"
#include "support/line_reader.h"
#include "support/words.h"

namespace nextlogon {

struct OutputStream {
  StreamInfo info;
  bool bound;
  uint8_t used;
  char buffer[kStreamBufferSize];
};

struct Streams {
  OutputStream console;
  OutputStream output;
  OutputStream* out;  // where write statements go: the console until bound
  LineInput input;
};

struct RunIo {
  IoStatus status;  // what the last step met; see CheckIo
  Streams streams;  // see ResetStreams (support/streams.h) before use
  Ending* ending;   // where CheckIo hands a failure or a stop
  bool breaks_held;
  CommandLine command_line;  // for ArgWord
};

// Nearly always nothing is pending: that test is made in place.
inline void CheckIo(RunIo& io, const FailurePoint& point) {
  if (io.status.pending()) EndOnIo(io, point);
}

}  // namespace nextlogon
