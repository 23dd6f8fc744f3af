// The local banner's stored lines.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>

#include "door/banner.h"
#include "testing/console_lines.h"
#include "testing/fake_board.h"
#include "version.h"

namespace nextlogon::testing {
namespace {

TEST(Banner, UnscrambleInvertsTheStoredFormForEverySeed) {
  for (int seed = 0; seed < 256; ++seed) {
    auto stored = Scramble("abc", static_cast<uint8_t>(seed));
    EXPECT_EQ(Unscramble(stored, static_cast<uint8_t>(seed)).view(), "abc") << "seed " << seed;
  }
  ShortString<4> empty{};
  EXPECT_EQ(Unscramble(empty).view(), "");
}

TEST(Banner, AKnownStoredLineAndItsText) {
  // Worked by hand: 'H' ^ 0x5A = 0x12, 'i' ^ 0x12 = 0x7B, '!' ^ 0x7B = 0x5A.
  // A key taken from the text instead of the stored bytes would read
  // "H3i".
  const char known[] = "\x12\x7b\x5a";
  auto stored = Scramble("Hi!", 0x5A);
  EXPECT_EQ(std::string(stored.view()), known);
  ShortString<3> line{};
  line.length = 3;
  std::memcpy(line.chars, known, 3);
  EXPECT_EQ(std::string(Unscramble(line, 0x5A).view()), "Hi!");
}

TEST(Banner, TheProgramHoldsTheLinesOnlyInScrambledForm) {
  std::ifstream in(NEXTLOGON_BINARY, std::ios::binary);
  std::string binary((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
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
    ASSERT_EQ(r.exit_code, 0) << Untagged(r.console);
    std::string expected = terminal ? "\x1b[92m\x1b[2J\x1b[H" + lines + "\x1b[39m" : lines;
    EXPECT_EQ(Untagged(r.console), expected) << "terminal " << terminal;
    EXPECT_EQ(host.pauses, std::vector<unsigned>{7}) << "terminal " << terminal;
    EXPECT_EQ(r.output.find("nextlogon"), std::string::npos);
  }
  FakeHost host;
  AddFakeBoard(host, {{"A", "MAIN"}});
  host.input = "1\r";
  RunDoorOn(host, {}, {});
  EXPECT_EQ(host.pauses, std::vector<unsigned>{BannerPause});
}

// The caller's link is readied by a run alone, once, before the banner's
// first byte; a check or a question from a shell leaves it as it is.
TEST(Banner, OnlyARunReadiesTheCallersLinkAndBeforeTheBanner) {
  const struct {
    std::vector<std::string> words;
    std::vector<size_t> prepared;  // the console's size at each readying
  } cases[] = {
      {{"0"}, {0}},
      {{"--check", "0"}, {}},
      {{"--help"}, {}},
      {{"--version"}, {}},
  };
  for (const auto& c : cases) {
    FakeHost host;
    AddFakeBoard(host, {{"A", "MAIN"}});
    host.input = "1\r";
    RunOutcome r = RunDoorOn(host, c.words, {"NEXTLOGON_PAUSE_MS=0"});
    EXPECT_EQ(r.exit_code, 0) << c.words[0] << ": " << r.console;
    EXPECT_EQ(host.caller_link_prepared, c.prepared) << c.words[0];
  }
}

}  // namespace
}  // namespace nextlogon::testing
