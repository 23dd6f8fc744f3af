// The door's editing of a reply, byte by byte, as a caller types it on a
// terminal or over telnet: what the door reads and what the caller sees.
#include "link/line_editor.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "testing/printable.h"

namespace nextlogon::testing {
namespace {

struct Edited {
  std::vector<std::string> lines;  // each ended line, without its CR
  std::string echo;                // everything the caller was shown
};

// Feeds `typed` to one editor; a blanking of the ended line comes before
// each next line, as the platform writes it after the repeated prompt.
Edited Type(const std::string& typed) {
  LineEditor editor{};
  Edited result;
  bool start = true;
  for (char ch : typed) {
    if (start) {
      char clear[2 * kMaxEditedLine];
      result.echo.append(clear, StartLine(editor, 0, clear));
      start = false;
    }
    char echo[kMaxEchoPerByte];
    size_t size = 0;
    if (EditByte(editor, static_cast<unsigned char>(ch), echo, &size)) {
      result.lines.emplace_back(editor.line, editor.length);
      start = true;
    }
    result.echo.append(echo, size);
  }
  return result;
}

TEST(LineEditor, TakesWhatTheCallerMeant) {
  const std::string e_acute = "\xc3\xa9";  // one character in UTF-8
  const struct Case {
    const char* name;
    std::string typed;
    std::vector<std::string> lines;
    std::string echo;
  } cases[] = {
      {"a digit and Enter", "2\r", {"2"}, "2\r"},
      {"Enter as CR LF is one Enter", "2\r\n3\r", {"2", "3"}, "2\r \b3\r"},
      {"Enter as CR NUL is one Enter",
       std::string("2\r\0"
                   "3\r",
                   5),
       {"2", "3"},
       "2\r \b3\r"},
      {"Enter as a line feed alone", "2\n", {"2"}, "2\r"},
      {"two line feeds are two Enters", "\n\n", {"", ""}, "\r\r"},
      {"Backspace and DEL take back a character",
       "5\b2\x7f"
       "3\r",
       {"3"},
       "5\b \b2\b \b3\r"},
      {"Backspace on nothing shows nothing",
       "\b\x7f"
       "1\r",
       {"1"},
       "1\r"},
      {"an arrow key is dropped whole", "\x1b[A2\r", {"2"}, "2\r"},
      {"a key with parameters is dropped whole", "\x1b[1;5C2\r", {"2"}, "2\r"},
      {"an application-mode key is dropped whole", "\x1bOA2\r", {"2"}, "2\r"},
      {"a lone ESC is dropped, the next byte kept",
       "\x1b"
       "2\r",
       {"2"},
       "2\r"},
      {"a control byte breaks a sequence off and counts", "\x1b[1\r", {""}, "\r"},
      {"one Backspace takes back a UTF-8 character",
       "1" + e_acute + "\b\r",
       {"1"},
       "1" + e_acute + "\b \b\r"},
      {"a byte that is no UTF-8 goes alone", "1\xe9\b\r", {"1"}, "1\xe9\b \b\r"},
      {"a rejected reply is blanked one place per character",
       "x" + e_acute + "\r2\r",
       {"x" + e_acute, "2"},
       "x" + e_acute + "\r  \b\b2\r"},
      {"other control bytes are dropped",
       "\x13\x01"
       "4\r",
       {"4"},
       "4\r"},
  };
  for (const Case& c : cases) {
    Edited e = Type(c.typed);
    EXPECT_EQ(e.lines, c.lines) << c.name << ": typed \"" << Printable(c.typed) << "\"";
    EXPECT_EQ(Printable(e.echo), Printable(c.echo))
        << c.name << ": typed \"" << Printable(c.typed) << "\"";
  }
}

TEST(LineEditor, AReplyStopsAtItsLongestAndShowsNoMore) {
  Edited e = Type(std::string(300, '7') + "\r");
  ASSERT_EQ(e.lines.size(), 1u);
  EXPECT_EQ(e.lines[0], std::string(kMaxEditedLine, '7'));
  EXPECT_EQ(e.echo, std::string(kMaxEditedLine, '7') + "\r");
}

TEST(LineEditor, CharactersAreCountedAsTheScreenShowsThem) {
  const struct {
    std::string bytes;
    size_t count;
  } cases[] = {
      {"", 0},         {"abc", 3}, {"\xc3\xa9", 1}, {"\xe2\x94\x80x", 2}, {"\xf0\x9f\x98\x80", 1},
      {"\xc3", 1},      // cut short: a byte of its own
      {"\xc3x", 2},     // not followed by a continuation
      {"\x82\x82", 2},  // CP437 bytes, no lead byte before them
      {"\xc0\x80", 2},  // an overlong form is no character
  };
  for (const auto& c : cases) {
    EXPECT_EQ(CharacterCount(c.bytes.data(), c.bytes.size()), c.count)
        << "\"" << Printable(c.bytes) << "\"";
  }
}

}  // namespace
}  // namespace nextlogon::testing
