#include "host/host.h"

#include <cstdlib>

namespace nextlogon {
namespace {
Host* g_host = nullptr;
}  // namespace

Host& TheHost() { return *g_host; }
void SetHost(Host* host) { g_host = host; }

void ExitProcess(int code) {
  g_host->Exit(code);
  std::abort();
}

}  // namespace nextlogon
