/*
 * Turns the command line, environment and number texts into values, and numbers and bytes into
 * printable characters. SplitCommandLine walks the words once and keeps the first eight in the
 * RunContext; ArgWord answers from those, and walks the line itself for a later word or before the
 * split. Kept words and environment values are views into the platform's own strings, not copies.
 */
#include "support/words.h"

#include <cstring>

#include "host/ascii.h"
#include "host/host.h"
#include "host/path_rules.h"
#include "support/run_context.h"

namespace nextlogon {
namespace {

// The cast matters where char is signed: bytes 128 to 255 would be negative there and count as
// separators.
bool IsSeparator(char c) { return static_cast<unsigned char>(c) <= 32; }

// Each word in turn, to `take(start, end)` until it asks for no more.
template <typename Take>
void ForEachWord(const RunContext& io, Take take) {
  const char* tail = io.host->CommandTail();
  const CommandLine& cl = io.command_line;
  // A command tail is one piece and replaces argv altogether. Otherwise argv[0] is passed over,
  // and an argc of 0 gives -1 pieces, so no word.
  int pieces = tail != nullptr ? 1 : cl.argc - 1;
  for (int i = 0; i < pieces; ++i) {
    const char* p = tail != nullptr ? tail : cl.argv[i + 1];
    if (p == nullptr) break;
    // An argument is split again at its own separators: "a b" and "c" give three words, as they
    // would in a tail.
    while (*p != 0) {
      while (*p != 0 && IsSeparator(*p)) ++p;
      if (*p == 0) break;
      const char* start = p;
      while (*p != 0 && !IsSeparator(*p)) ++p;
      if (!take(start, p)) return;
    }
  }
}

}  // namespace

Text ArgWord(const RunContext& io, int n) {
  Text word = MakeText("");
  const CommandWords& kept = io.words;
  if (kept.split && n >= 1 && n <= CommandWords::kKept) {
    // Fewer words kept than n means the line ended before the n-th, so the empty text is the
    // answer without another walk.
    if (n <= kept.count) word.assign(kept.words[n - 1]);
    return word;
  }
  int seen = 0;
  ForEachWord(io, [&](const char* start, const char* end) {
    if (++seen != n) return true;
    word.assign(std::string_view(start, static_cast<size_t>(end - start)));
    return false;
  });
  return word;
}

void SplitCommandLine(RunContext& io) {
  CommandWords& kept = io.words;
  kept.count = 0;
  ForEachWord(io, [&kept](const char* start, const char* end) {
    kept.words[kept.count++] = std::string_view(start, static_cast<size_t>(end - start));
    // Stops the walk at the eighth word, before a ninth could be stored past the end of the array.
    return kept.count < CommandWords::kKept;
  });
  kept.split = true;
}

// Takes leading spaces, one optional sign, then decimal digits or "$" and hex digits, up to the
// end of the text: " -$1F" gives -31, while "12 " fails on its trailing space.
ParsedNumber ParseNumber(std::string_view text) {
  const ParsedNumber kError = {0, false};
  size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
    negative = text[i] == '-';
    ++i;
  }
  uint32_t value = 0;
  if (i < text.size() && text[i] == '$') {
    ++i;
    if (i == text.size()) return kError;
    for (; i < text.size(); ++i) {
      char c = text[i];
      uint32_t digit;
      if (c >= '0' && c <= '9') {
        digit = static_cast<uint32_t>(c - '0');
      } else if (c >= 'A' && c <= 'F') {
        digit = static_cast<uint32_t>(c - 'A' + 10);
      } else if (c >= 'a' && c <= 'f') {
        digit = static_cast<uint32_t>(c - 'a' + 10);
      } else {
        return kError;
      }
      // Checked before the shift, which would push a used top digit out. Eight significant digits
      // fit, so "$FFFFFFFF" passes and comes out as -1.
      if (value > 0x0FFFFFFFu) return kError;
      value = (value << 4) | digit;
    }
  } else {
    if (i == text.size()) return kError;
    for (; i < text.size(); ++i) {
      char c = text[i];
      if (c < '0' || c > '9') return kError;
      uint64_t next = uint64_t{value} * 10 + static_cast<uint32_t>(c - '0');
      // The limit applies before the sign, so "-2147483648" is refused although "-$80000000" gives
      // that value.
      if (next > 2147483647u) return kError;
      value = static_cast<uint32_t>(next);
    }
  }
  if (negative) value = 0u - value;
  return ParsedNumber{static_cast<int32_t>(value), true};
}

std::string_view GetEnvValue(Host& host, std::string_view name) {
  char wanted[31];
  size_t n = name.size() < sizeof wanted ? name.size() : sizeof wanted;
  for (size_t i = 0; i < n; ++i) wanted[i] = UpperAscii(name[i]);
  const std::string_view names[1] = {std::string_view(wanted, n)};
  std::string_view value;
  GetEnvValues(host, names, &value, 1);
  return value;
}

void GetEnvValues(Host& host, const std::string_view* names, std::string_view* values,
                  size_t count) {
  size_t missing = count;
  bool found[32] = {};
  for (size_t i = 0; i < count; ++i) values[i] = std::string_view();
  char** envp = host.Environment();
  // The values were emptied first, so with no environment or more than 32 names each comes back
  // empty.
  if (envp == nullptr || count > sizeof found) return;
  const PathStyle style = host.PathStyleInUse();
  for (size_t e = 0; envp[e] != nullptr && missing > 0; ++e) {
    const char* entry = envp[e];
    const char first = UpperAscii(entry[0]);
    const char* equals = nullptr;
    for (size_t i = 0; i < count; ++i) {
      // The first entry of a name is its value, as the C library's getenv
      // takes it; most entries go without a look for their "=".
      if (found[i] || names[i].empty() || names[i][0] != first) continue;
      if (equals == nullptr) equals = std::strchr(entry, '=');
      if (equals == nullptr) break;
      if (!EnvNameIs(style, std::string_view(entry, static_cast<size_t>(equals - entry)),
                     names[i])) {
        continue;
      }
      values[i] = std::string_view(equals + 1);
      // Kept apart from the value, so that a variable set to nothing counts as found and a later
      // duplicate cannot replace it.
      found[i] = true;
      --missing;
    }
  }
}

char* FormatDecimal(int64_t n, char* end, int min_digits) {
  // Negated as unsigned, because the lowest int64_t has no positive counterpart.
  uint64_t magnitude = n < 0 ? 0 - static_cast<uint64_t>(n) : static_cast<uint64_t>(n);
  char* p = end;
  do {
    *--p = static_cast<char>('0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude != 0 || end - p < min_digits);
  // The sign is not counted in min_digits: -7 with 3 gives "-007".
  if (n < 0) *--p = '-';
  return p;
}

size_t ConsoleSafeByte(char c, char out[4]) {
  static const char kHex[] = "0123456789abcdef";
  unsigned char byte = static_cast<unsigned char>(c);
  if (byte >= 32 && byte != 127) {
    out[0] = c;
    return 1;
  }
  // Byte 27 becomes \x1b: 27 >> 4 is 1, 27 & 15 is 11, the "b".
  out[0] = '\\';
  out[1] = 'x';
  out[2] = kHex[byte >> 4];
  out[3] = kHex[byte & 15];
  return 4;
}

}  // namespace nextlogon
