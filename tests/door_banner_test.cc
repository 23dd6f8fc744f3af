// The local banner's stored lines.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "door/banner.h"

namespace nextlogon::testing {
namespace {

TEST(Banner, UnscrambleInvertsTheStoredFormForEverySeed) {
  for (int seed = 0; seed < 256; ++seed) {
    auto stored = Scramble("abc", static_cast<uint8_t>(seed));
    EXPECT_EQ(Unscramble(stored, static_cast<uint8_t>(seed)).view(), "abc") << "seed " << seed;
  }
  ShortString<4> empty{};
  EXPECT_EQ(Unscramble(empty).view(), "");
  // Each character is combined with the stored one before it.
  auto stored = Scramble("AA", 0x01);
  EXPECT_EQ(static_cast<uint8_t>(stored.chars[0]), 'A' ^ 0x01);
  EXPECT_EQ(static_cast<uint8_t>(stored.chars[1]), 'A' ^ ('A' ^ 0x01));
}

TEST(Banner, TheProgramHoldsTheLinesOnlyInScrambledForm) {
  std::ifstream in(NEXTLOGON_BINARY, std::ios::binary);
  std::string binary((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  ASSERT_GT(binary.size(), 1000u);
  EXPECT_EQ(binary.find("Start menu door: the caller picks the menu"), std::string::npos);
  EXPECT_EQ(binary.find("that the next logon starts at."), std::string::npos);
}

}  // namespace
}  // namespace nextlogon::testing
