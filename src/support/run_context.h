// The run's own record of its run-time state: the outcome pending from the
// last step, the standard streams and the command line's words. The run owns it (in its DoorState)
// and hands it to every support and board-file function as their first parameter; nothing of it
// lives anywhere else.
#pragma once

#include <cstddef>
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
  StreamInfo input_info;  // what the platform told of the caller's input
};

// Statements the screen writer has put together and not yet handed to the
// output stream (support/screen_writer.h): its bytes, and where each
// statement ends. Apart from the writer, so that what it copies here never
// makes it read back where it stands.
struct HeldStatements {
  static constexpr size_t kCapacity = 384;
  static constexpr size_t kMaxStatements = 16;
  uint16_t ends[kMaxStatements];
  char bytes[kCapacity];
};

struct RunContext {
  // The platform every step goes through, handed down by the program's
  // entry; a run puts a wrapper in its place (the caller's link, the
  // check's read-only platform) by changing this, never a global.
  Host* host;
  IoStatus status;      // what the last step met; see TakeOutcome
  Streams streams;      // see ResetStreams (support/streams.h) before use
  HeldStatements held;  // the screen writer's, one writer at a time
  bool breaks_held;
  CommandLine command_line;  // for ArgWord
  CommandWords words;        // see SplitCommandLine
  // The name of the outcome TakeOutcome gave last, copied: a step may have
  // named its file in storage of its own, gone once it returns. Kept until
  // the next TakeOutcome.
  char outcome_name[kMaxPath];
};

}  // namespace nextlogon
