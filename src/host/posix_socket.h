// The caller's socket handed over by number: a board that keeps the
// caller's TCP connection open in the door's process and writes its
// descriptor number into the drop file.
#pragma once

#include <cstddef>
#include <cstdint>

#include "host/host.h"

namespace nextlogon {

class PosixCallerSocket {
 public:
  // Host::CheckCallerSocket: `number` must be an open descriptor of this
  // process that is a stream socket; else kInvalidHandle, in words that
  // name the number and what it is not.
  HostResult Check(uint64_t number);
  // The socket, checked already, in place of standard input and output:
  // everything the platform does on the caller's streams then goes to it.
  static HostResult Take(uint64_t number);

 private:
  // The words of a refusal; the first refusal ends the run.
  char words_[96] = {};
};

}  // namespace nextlogon
