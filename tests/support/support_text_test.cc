// Text shaping.
#include <gtest/gtest.h>

#include "support/runtime.h"
#include "support/text.h"
#include "testing/fake_host.h"
#include "testing/printable.h"

namespace nextlogon::testing {
namespace {

// Table-driven checks of the text helpers: letter case, removal of control codes, and the padding
// that centres a line. Each test runs its rows through one helper and adds the input to the
// failure message, so a failing row can be found. No host is set and no row depends on another, so
// rows can be added or moved freely.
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
    // Compared as unsigned bytes, since a signed char would hold 0xe9 as -23 and never equal 233.
    EXPECT_EQ(static_cast<unsigned char>(UpperAscii(ch)), c.upper) << "byte " << int{c.byte};
    EXPECT_EQ(static_cast<unsigned char>(LowerAscii(ch)), c.lower) << "byte " << int{c.byte};
  }
}

TEST(TitleCase, UpperCasesAfterEachSingleSpaceOnly) {
  // The first byte, and the byte right after a space, takes the capital even when it is itself a
  // space. So in "JOHN  SMITH" the second space uses it up and the s stays small, and in " bob"
  // the leading space does.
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

TEST(StripControlInto, DropsCodesBelow32AndKeepsTheRestInPlaceOrNot) {
  struct Case {
    std::string in;
    size_t capacity;
    std::string out;
  } cases[] = {
      {"THE\x07 BOARD\x1b", 255, "THE BOARD"},
      {std::string("\x00\x01\x1f", 3), 255, ""},
      {"\x7f\x80\xff ok", 255, "\x7f\x80\xff ok"},
      {"", 255, ""},
      {"\x01"
       "abcdef",
       3, "abc"},  // cut to the capacity after the cleaning
      {"ab\x02"
       "cd",
       4, "abcd"},
      {"abcdef", 0, ""},
  };
  for (const Case& c : cases) {
    const std::string what = "\"" + Printable(c.in) + "\", capacity " + std::to_string(c.capacity);
    char to[256];
    size_t kept = StripControlInto(c.in.data(), c.in.size(), to, c.capacity);
    EXPECT_EQ(std::string(to, kept), c.out) << what;
    // In place the bytes past what is kept stay as they were.
    std::string in_place = c.in;
    // Source and target are the same buffer here, so a byte may only be written at or before the
    // place it was read from.
    kept = StripControlInto(in_place.data(), in_place.size(), in_place.data(), c.capacity);
    EXPECT_EQ(in_place.substr(0, kept), c.out) << what << ", in place";
    // "ab\x02cd" becomes "abcdd": four bytes are kept and the old fifth byte remains, with no
    // terminator written.
    EXPECT_EQ(in_place.substr(kept), c.in.substr(kept)) << what << ", in place";
  }
}

TEST(CenterPadding, CentresInAFortyColumnField) {
  struct Case {
    size_t length;
    size_t spaces;
  } cases[] = {{0, 20}, {5, 17}, {9, 15}, {20, 10}, {38, 1}, {39, 0}, {40, 0}, {41, 0}, {255, 0}};
  // The padding is half of what is left of 40, rounded down: length 5 leaves 35 and gives 17. From
  // 39 up it is empty, and lengths above 40 must not wrap around in the unsigned subtraction.
  for (const Case& c : cases) {
    std::string_view pad = CenterPadding(c.length);
    EXPECT_EQ(std::string(pad), std::string(c.spaces, ' ')) << "length " << c.length;
  }
}

}  // namespace
}  // namespace nextlogon::testing
