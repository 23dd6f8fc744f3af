// The board's CP437 texts as a UTF-8 terminal must receive them.
#include <gtest/gtest.h>

#include <string>

#include "support/charset.h"
#include "testing/printable.h"

namespace nextlogon::testing {
namespace {

// Gives the converter room for the longest result, three bytes for each CP437 byte, then cuts the
// string to the length it returns.
std::string ToUtf8(const std::string& cp437) {
  std::string out(3 * cp437.size(), '?');
  out.resize(Cp437ToUtf8(cp437.data(), cp437.size(), out.data()));
  return out;
}

TEST(Charset, BoardTextsBecomeTheirCharactersInUtf8) {
  const struct {
    const char* name;
    std::string cp437;
    std::string utf8;
  } cases[] = {
      {"ASCII stays as it is", "The Board 555-1234", "The Board 555-1234"},
      {"accented letters", "Caf\x82 M\x81ller", "Caf\xc3\xa9 M\xc3\xbcller"},
      {"box drawing", "\xc9\xcd\xbb\xb3", "\xe2\x95\x94\xe2\x95\x90\xe2\x95\x97\xe2\x94\x82"},
      {"the first and the last of the upper half", "\x80\xff", "\xc3\x87\xc2\xa0"},
      {"shading and blocks", "\xb0\xdb", "\xe2\x96\x91\xe2\x96\x88"},
      {"empty", "", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Printable(ToUtf8(c.cp437)), Printable(c.utf8)) << c.name;
  }
}

TEST(Charset, EveryByteOfTheUpperHalfIsOneCharacterOfTwoOrThreeBytes) {
  // The counter is an int because an unsigned char would wrap from 255 to 0 and never end the
  // loop.
  for (int b = 128; b < 256; ++b) {
    std::string one = ToUtf8(std::string(1, static_cast<char>(b)));
    ASSERT_GE(one.size(), 2u) << "byte " << b;
    ASSERT_LE(one.size(), 3u) << "byte " << b;
    // A lead byte of the right length, then continuation bytes only.
    unsigned char lead = static_cast<unsigned char>(one[0]);
    // In UTF-8 a lead byte from 0xE0 up starts three bytes or more: 0xC9 becomes E2 95 94, while
    // 0x82 becomes C3 A9.
    EXPECT_EQ(lead >= 0xE0, one.size() == 3) << "byte " << b;
    for (size_t i = 1; i < one.size(); ++i) {
      EXPECT_EQ(static_cast<unsigned char>(one[i]) & 0xC0, 0x80) << "byte " << b;
    }
    // The bound is met exactly by byte 0xFF, the no-break space U+00A0, sent as C2 A0.
    EXPECT_GE(Cp437CodePoint(static_cast<unsigned char>(b)), 0xA0) << "byte " << b;
  }
}

}  // namespace
}  // namespace nextlogon::testing
