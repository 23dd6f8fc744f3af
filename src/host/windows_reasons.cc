/*
 * Finds a system error's words, asking Windows only when none are kept.
 */
#include "host/windows_reasons.h"

namespace nextlogon {

const char* SystemReasons::Reason(DWORD error) {
  if (const char* kept = kept_.Find(error)) return kept;
  char text[512];
  // No arguments are passed, so inserts such as %1 must stay unexpanded.
  DWORD n = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                           error, 0, text, sizeof text, nullptr);
  return kept_.Keep(error, text, n);
}

}  // namespace nextlogon
