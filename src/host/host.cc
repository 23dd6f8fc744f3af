#include "host/host.h"

#include <cstdlib>

namespace nextlogon {
namespace {
Host* g_host = nullptr;
}  // namespace

Host& TheHost() { return *g_host; }
void SetHost(Host* host) { g_host = host; }

HostResult Host::DriveDirectory(char, char*, size_t) {
  return HostResult{15, "no drive letters on this platform"};
}

void ExitProcess(int code) {
  g_host->Exit(code);
  std::abort();
}

}  // namespace nextlogon
