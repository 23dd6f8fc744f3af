// Text shaping and colour sequences.
#include <gtest/gtest.h>

#include "fake_host.h"
#include "support/color.h"
#include "support/runtime.h"
#include "support/text.h"

namespace nextlogon::testing {
namespace {

TEST(Letters, OnlyAsciiLettersChange) {
  // The letters' ends and the bytes just outside them, and high bytes that
  // are letters in other character sets.
  const struct {
    unsigned char byte, upper, lower;
  } cases[] = {
      {'a', 'A', 'a'},    {'z', 'Z', 'z'},    {'m', 'M', 'm'},    {'A', 'A', 'a'},
      {'Z', 'Z', 'z'},    {'M', 'M', 'm'},    {'`', '`', '`'},    {'{', '{', '{'},
      {'@', '@', '@'},    {'[', '[', '['},    {'0', '0', '0'},    {' ', ' ', ' '},
      {0x00, 0x00, 0x00}, {0x7f, 0x7f, 0x7f}, {0xe9, 0xe9, 0xe9}, {0xc9, 0xc9, 0xc9},
      {0xe1, 0xe1, 0xe1}, {0xc1, 0xc1, 0xc1}, {0xff, 0xff, 0xff}, {0x80, 0x80, 0x80},
  };
  for (const auto& c : cases) {
    char ch = static_cast<char>(c.byte);
    // The casts back to unsigned char matter where char is signed: byte 0xe9 would otherwise come
    // back as -23 and never equal 233. The message prints the byte as an int so that it shows as a
    // number, not a raw character.
    EXPECT_EQ(static_cast<unsigned char>(UpperAscii(ch)), c.upper) << "byte " << int{c.byte};
    EXPECT_EQ(static_cast<unsigned char>(LowerAscii(ch)), c.lower) << "byte " << int{c.byte};
  }
}

// A space that opens the text or follows another space does not capitalise the letter after it, so
// " bob" stays as it is and "JOHN  SMITH" gives "John  smith". Hyphens and apostrophes do not
// start a word, and high bytes pass through unchanged.
TEST(TitleCase, UpperCasesAfterEachSingleSpaceOnly) {
  struct Case {
    std::string in, out;
  } cases[] = {
      {"JOHN SMITH", "John Smith"},
      {"mary-ann o'neil", "Mary-ann O'neil"},
      {"JOHN  SMITH", "John  smith"},
      {" bob", " bob"},
      {"", ""},
      {"x", "X"},
      {"\xe9T\xc9", "\xe9t\xc9"},
      {"a b c", "A B C"},
      {"ab ", "Ab "},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(TitleCase(MakeText(c.in)).view(), c.out) << "text \"" << c.in << "\"";
  }
}

TEST(StripControl, DropsCodesBelow32AndKeepsTheRest) {
  struct Case {
    // An input that holds a zero byte needs the explicit length, since a plain literal would end
    // at that byte and test an empty string.
    std::string in, out;
  } cases[] = {
      {"THE\x07 BOARD\x1b", "THE BOARD"},
      {std::string("\x00\x01\x1f", 3), ""},
      {"\x7f\x80\xff ok", "\x7f\x80\xff ok"},
      {"", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(StripControl(MakeText(c.in)).view(), c.out) << "length " << c.in.size();
  }
}

// The padding is (40 - length) / 2 rounded down, so 5 characters get 17 spaces and 39 get none.
// Text of 40 or more is neither padded nor cut, and nothing is added on the right.
TEST(CenterText, CentresInAFortyColumnField) {
  BuildPadSpaces();
  struct Case {
    size_t length;
    size_t spaces;
  } cases[] = {{0, 20}, {5, 17}, {9, 15}, {20, 10}, {38, 1}, {39, 0}, {40, 0}, {41, 0}, {255, 0}};
  for (const Case& c : cases) {
    std::string text(c.length, 'x');
    EXPECT_EQ(CenterText(MakeText(text)).view(), std::string(c.spaces, ' ') + text)
        << "length " << c.length;
  }
}

TEST(SetColor, WritesOneSequenceOnlyWhenAnsiIsOn) {
  for (bool ansi : {false, true}) {
    FakeHost host;
    SetHost(&host);
    ClearIo();
    ResetStreams();
    constexpr FailurePoint kStep = {"0009:0010", "cannot write the colour to"};
    BindStandardStreams(kStep, kStep);
    SetColor(ColorCode::kCyan, ansi, kStep);
    DeliverOutput();
    // Comparing the whole output also catches a repeated sequence or stray bytes after it.
    EXPECT_EQ(host.output, ansi ? std::string("\x1b[36m") : std::string()) << "ansi " << ansi;
  }
}

}  // namespace
}  // namespace nextlogon::testing
