#include "support/color.h"

#include "support/runtime.h"

namespace nextlogon {

bool AnsiEnabled() { return g_runtime.ansi_enabled; }

void SetAnsiEnabled(bool enabled) { g_runtime.ansi_enabled = enabled; }

void SetColor(std::string_view code) {
  if (!g_runtime.ansi_enabled) return;
  PutChar(kEsc);
  Put("[");
  Put(code);
  Put("m");
  EndWrite(g_runtime.screen_step);
}

}  // namespace nextlogon
