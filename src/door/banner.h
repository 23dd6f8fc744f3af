// The local banner: three lines on the sysop's console, never sent to the caller.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "support/short_string.h"

namespace nextlogon {

inline constexpr unsigned BannerPause = 2500;  // milliseconds
inline constexpr uint8_t kBannerSeed = 0x5A;
inline constexpr uint8_t kBannerColor = 10;  // light green in the console's palette

// The lines are stored scrambled: each stored character is the text's
// character XOR the stored character before it (the seed for the first).
template <size_t N>
constexpr ShortString<N - 1> Scramble(const char (&text)[N], uint8_t seed) {
  ShortString<N - 1> stored{};
  stored.length = static_cast<uint8_t>(N - 1);
  uint8_t key = seed;
  for (size_t i = 0; i + 1 < N; ++i) {
    uint8_t c = static_cast<uint8_t>(static_cast<uint8_t>(text[i]) ^ key);
    stored.chars[i] = static_cast<char>(c);
    key = c;
  }
  return stored;
}

// Each character is combined with the stored character before it, so the
// text never stands in the program as it is shown. As that needs only the
// stored bytes, eight characters are taken at a time.
template <size_t N>
Text Unscramble(const ShortString<N>& stored, uint8_t seed = kBannerSeed) {
  Text text;
  const size_t n = stored.size();
  text.length = static_cast<uint8_t>(n);
  if (n == 0) return text;
  const char* s = stored.chars;
  text.chars[0] = static_cast<char>(static_cast<uint8_t>(s[0]) ^ seed);
  size_t i = 1;
  for (; i + 8 <= n; i += 8) {
    uint64_t here;
    uint64_t before;
    std::memcpy(&here, s + i, 8);
    std::memcpy(&before, s + i - 1, 8);
    here ^= before;
    std::memcpy(text.chars + i, &here, 8);
  }
  for (; i < n; ++i) text.chars[i] = static_cast<char>(s[i] ^ s[i - 1]);
  return text;
}

struct DoorState;
struct StepOutcome;
// `door` is told while the console is in the banner's colour, so that
// every way out can put it back.
StepOutcome ShowBanner(DoorState& door);

}  // namespace nextlogon
