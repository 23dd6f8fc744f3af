// The local banner's stored lines.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>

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

// A text of `Length` characters cut from one source, kept as the array
// that Scramble takes.
template <size_t Length>
struct Prefix {
  char text[Length + 1];
};

// Every byte but zero, in an order where neighbours differ, so that a key
// taken from the wrong stored byte changes the text.
char SourceByte(size_t i) { return static_cast<char>(1 + (i * 37) % 255); }

// Out of line: inlined where the length is known, GCC misreads the bound
// of the character-by-character loop and warns (aggressive loop
// optimizations) of iterations that never run.
template <size_t N>
[[gnu::noinline]] Text UnscrambleOutOfLine(const ShortString<N>& stored, uint8_t seed) {
  return Unscramble(stored, seed);
}

template <size_t Length>
void ExpectRoundTrip(uint8_t seed) {
  Prefix<Length> p{};
  for (size_t i = 0; i < Length; ++i) p.text[i] = SourceByte(i);
  const std::string text(p.text, Length);
  const auto stored = Scramble(p.text, seed);
  ASSERT_EQ(stored.size(), Length) << "length " << Length << ", seed " << int{seed};
  EXPECT_EQ(std::string(UnscrambleOutOfLine(stored, seed).view()), text)
      << "length " << Length << ", seed " << int{seed};
}

template <size_t... Lengths>
void ExpectRoundTrips(std::index_sequence<Lengths...>, uint8_t seed) {
  (ExpectRoundTrip<Lengths + 1>(seed), ...);
}

// Unscramble takes eight characters at a time after the first and the rest
// one by one: the lengths on either side of one, two and several whole
// blocks (8, 9, 16, 17, ...), and the longest a text holds, for every seed.
TEST(Banner, UnscrambleInvertsTheStoredFormAtEveryLengthAcrossItsBlocks) {
  for (int seed = 0; seed < 256; ++seed) {
    ExpectRoundTrips(std::make_index_sequence<40>{}, static_cast<uint8_t>(seed));
    ExpectRoundTrip<Text::kCapacity>(static_cast<uint8_t>(seed));
  }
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
