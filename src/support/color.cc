/*
 * Reads and sets the ANSI flag held in g_runtime, keeping no copy here.
 */
#include "support/color.h"

namespace nextlogon {

bool AnsiEnabled() { return g_runtime.ansi_enabled; }

void SetAnsiEnabled(bool enabled) { g_runtime.ansi_enabled = enabled; }

}  // namespace nextlogon
