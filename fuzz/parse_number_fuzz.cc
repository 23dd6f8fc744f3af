// ParseNumber against a second, independent reading of the same rules.
#include <charconv>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "support/runtime.h"

namespace {

struct Expected {
  int32_t value;
  bool ok;
};

Expected Reference(std::string_view s) {
  size_t i = s.find_first_not_of(' ');
  if (i == std::string_view::npos) return {0, false};
  s.remove_prefix(i);
  bool negative = false;
  if (!s.empty() && (s[0] == '+' || s[0] == '-')) {
    negative = s[0] == '-';
    s.remove_prefix(1);
  }
  int base = 10;
  if (!s.empty() && s[0] == '$') {
    base = 16;
    s.remove_prefix(1);
  }
  if (s.empty()) return {0, false};
  for (char c : s) {
    bool digit = (c >= '0' && c <= '9') ||
                 (base == 16 && ((c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F')));
    if (!digit) return {0, false};
  }
  uint64_t v = 0;
  // Digits worth more than 64 bits come back from from_chars as an error, so they are refused just
  // as a smaller value over the limits below is.
  auto [end, err] = std::from_chars(s.data(), s.data() + s.size(), v, base);
  if (err != std::errc() || end != s.data() + s.size()) return {0, false};
  // The limit is on the digits before the sign counts, so "-2147483648" is refused. Hexadecimal
  // may fill 32 bits: "$FFFFFFFF" gives -1 and "-$FFFFFFFF" gives 1.
  if (base == 10 && v > 2147483647u) return {0, false};
  if (base == 16 && v > 0xFFFFFFFFu) return {0, false};
  uint32_t bits = static_cast<uint32_t>(v);
  // Negated as unsigned, where wrapping is defined; "-$80000000" would overflow an int32_t.
  if (negative) bits = 0u - bits;
  return {static_cast<int32_t>(bits), true};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 255) return 0;
  std::string_view text(reinterpret_cast<const char*>(data), size);
  nextlogon::ParsedNumber got = nextlogon::ParseNumber(text);
  Expected want = Reference(text);
  // The value is compared on a refusal too: Reference gives 0 there, so ParseNumber must as well.
  if (got.ok != want.ok || got.value != want.value) std::abort();
  return 0;
}
