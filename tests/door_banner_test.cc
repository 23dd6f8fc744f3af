// The local banner's stored lines.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "door/banner.h"
#include "fake_board.h"
#include "version.h"

namespace nextlogon::testing {
namespace {

// Scrambling is undone with the same seed, so the loop runs the round trip for all 256 values that
// fit its one byte.
TEST(Banner, UnscrambleInvertsTheStoredFormForEverySeed) {
  for (int seed = 0; seed < 256; ++seed) {
    auto stored = Scramble("abc", static_cast<uint8_t>(seed));
    EXPECT_EQ(Unscramble(stored, static_cast<uint8_t>(seed)).view(), "abc") << "seed " << seed;
  }
  ShortString<4> empty{};
  EXPECT_EQ(Unscramble(empty).view(), "");
  // Each character is combined with the stored one before it.
  auto stored = Scramble("AA", 0x01);
  // With seed 0x01 the first 'A' (0x41) is stored as 0x40, and the second as 0x41 ^ 0x40 = 0x01,
  // so equal letters do not give equal bytes.
  EXPECT_EQ(static_cast<uint8_t>(stored.chars[0]), 'A' ^ 0x01);
  EXPECT_EQ(static_cast<uint8_t>(stored.chars[1]), 'A' ^ ('A' ^ 0x01));
}

TEST(Banner, TheProgramHoldsTheLinesOnlyInScrambledForm) {
  std::ifstream in(NEXTLOGON_BINARY, std::ios::binary);
  std::string binary((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // A file that failed to open would read as an empty string and let both searches below pass, so
  // the size is asserted first.
  ASSERT_GT(binary.size(), 1000u);
  EXPECT_EQ(binary.find("Start menu door: the caller picks the menu"), std::string::npos);
  EXPECT_EQ(binary.find("that the next logon starts at."), std::string::npos);
}

TEST(Banner, LightGreenOnAClearedTerminalPlainElsewhereAndThenThePause) {
  const std::string lines = "\r\nnextlogon " NEXTLOGON_VERSION
                            "\r\n"
                            "Start menu door: the caller picks the menu\r\n"
                            "that the next logon starts at.\r\n";
  for (bool terminal : {false, true}) {
    FakeHost host;
    AddFakeBoard(host, {{"A", "MAIN"}});
    host.console_terminal = terminal;
    host.input = "1\r";
    RunOutcome r = RunDoorOn(host, {}, {"NEXTLOGON_PAUSE_MS=7"});
    ASSERT_EQ(r.exit_code, 0) << r.console;
    // Colour 10 comes out of the fake as 92: bit 3 picks the 9, and the low three bits, 2, map to
    // 2.
    std::string expected = terminal ? "\x1b[92m\x1b[2J\x1b[H" + lines + "\x1b[39m" : lines;
    EXPECT_EQ(r.console, expected) << "terminal " << terminal;
    EXPECT_EQ(host.pauses, std::vector<unsigned>{7}) << "terminal " << terminal;
    EXPECT_EQ(r.output.find("nextlogon"), std::string::npos);
  }
  FakeHost host;
  AddFakeBoard(host, {{"A", "MAIN"}});
  host.input = "1\r";
  // With no NEXTLOGON_PAUSE_MS in the environment, the one pause must be the built-in BannerPause.
  RunDoorOn(host, {}, {});
  EXPECT_EQ(host.pauses, std::vector<unsigned>{BannerPause});
}

}  // namespace
}  // namespace nextlogon::testing
