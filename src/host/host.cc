#include "host/host.h"

#include <cstdlib>

#include "host/errors.h"

namespace nextlogon {
namespace {
Host* g_host = nullptr;
}  // namespace

Host& TheHost() { return *g_host; }
void SetHost(Host* host) { g_host = host; }

HostResult Host::DriveDirectory(char, char*, size_t) {
  return HostError(kInvalidDrive, DefaultReason(kInvalidDrive));
}

HostResult Host::UseCallerSocket(uint64_t number) { return CheckCallerSocket(number); }

HostResult Host::CheckCallerSocket(uint64_t) {
  return HostError(kInvalidHandle,
                   "this platform takes no socket handle: the caller's connection is standard "
                   "input and output");
}

void ExitProcess(int code) {
  g_host->Exit(code);
  std::abort();
}

}  // namespace nextlogon
