#include "support/text.h"

namespace nextlogon {
namespace {
ShortString<kPadWidth> g_pad_spaces;
}  // namespace

Text TitleCase(const Text& text) {
  Text result = MakeText("");
  bool capitalise = true;
  for (char c : text.view()) {
    if (capitalise) {
      result.push_back(UpperLetter(c));
      capitalise = false;
    } else if (c == ' ') {
      result.push_back(c);
      capitalise = true;
    } else {
      result.push_back(LowerLetter(c));
    }
  }
  return result;
}

Text StripControl(const Text& text) {
  Text result = MakeText("");
  for (char c : text.view()) {
    if (static_cast<unsigned char>(c) >= 32) result.push_back(c);
  }
  return result;
}

Text CenterText(const Text& text) {
  Text result = MakeText(CenterPadding(text.size()));
  result.append(text.view());
  return result;
}

std::string_view CenterPadding(size_t length) {
  int pad = (kCenterField - static_cast<int>(length)) / 2;
  return pad > 0 ? PadSpaces().view().substr(0, static_cast<size_t>(pad)) : std::string_view();
}

void BuildPadSpaces() {
  g_pad_spaces.length = kPadWidth;
  for (char& c : g_pad_spaces.chars) c = ' ';
}

const ShortString<kPadWidth>& PadSpaces() { return g_pad_spaces; }

}  // namespace nextlogon
