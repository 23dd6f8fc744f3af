#include "support/color.h"

#include "support/runtime.h"

namespace nextlogon {

bool AnsiEnabled() { return g_runtime.ansi_enabled; }

void SetAnsiEnabled(bool enabled) { g_runtime.ansi_enabled = enabled; }

void SetColor(std::string_view code) {
  if (!g_runtime.ansi_enabled) return;
  char sequence[8] = {kEsc, '['};  // the longest code has two characters
  size_t n = 2;
  for (char c : code.substr(0, 4)) sequence[n++] = c;
  sequence[n++] = 'm';
  Put(std::string_view(sequence, n));
  EndWrite(g_runtime.screen_step);
}

}  // namespace nextlogon
