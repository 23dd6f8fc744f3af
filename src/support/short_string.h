// The board's text type: one length byte, then up to Capacity characters.
// It is laid out exactly as the board's files hold it, so records can be
// read and written as they are.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace nextlogon {

template <size_t Capacity>
struct ShortString {
  static_assert(Capacity >= 1 && Capacity <= 255);
  static constexpr size_t kCapacity = Capacity;

  uint8_t length;
  char chars[Capacity];

  // A length byte read from a file may claim more than the field holds;
  // what lies beyond the field is not this text's to show.
  size_t size() const { return length <= Capacity ? length : Capacity; }
  std::string_view view() const { return std::string_view(chars, size()); }

  // Stores a text cut to the capacity; only the length byte and the stored
  // characters change, the rest of the field keeps what it held.
  void assign(std::string_view text) {
    size_t n = text.size() < Capacity ? text.size() : Capacity;
    length = static_cast<uint8_t>(n);
    if (n > 0) std::memcpy(chars, text.data(), n);
  }

  void append(std::string_view text) {
    size_t have = size();
    size_t n = text.size() < Capacity - have ? text.size() : Capacity - have;
    if (n > 0) std::memcpy(chars + have, text.data(), n);
    length = static_cast<uint8_t>(have + n);
  }
};

static_assert(sizeof(ShortString<8>) == 9);
static_assert(sizeof(ShortString<255>) == 256);

using Text = ShortString<255>;

inline Text MakeText(std::string_view s) {
  Text t;
  t.assign(s);
  return t;
}

// Equal byte for byte: the same length and the same characters.
template <size_t A, size_t B>
bool SameText(const ShortString<A>& a, const ShortString<B>& b) {
  if (a.length != b.length || a.length > A || b.length > B) return false;
  // Menu names, of a few characters: compared here rather than by a call.
  for (size_t i = 0; i < a.length; ++i) {
    if (a.chars[i] != b.chars[i]) return false;
  }
  return true;
}

}  // namespace nextlogon
