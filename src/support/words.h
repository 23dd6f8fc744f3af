// The words the door is given: the command line, the environment, and the
// numbers written in them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "host/host.h"
#include "support/short_string.h"

namespace nextlogon {

struct RunContext;

// The C library's words, for a platform that hands over no command tail of
// its own (Host::CommandTail).
struct CommandLine {
  int argc = 0;
  char** argv = nullptr;
};

// The first words of the command line, found in one pass where the run
// starts: a run asks for the same few words many times.
struct CommandWords {
  static constexpr int kKept = 8;
  bool split;  // false: not found yet, each word is looked for where it stands
  int count;   // of the words kept
  std::string_view words[kKept];
};

// The n-th word (from 1) of the words after the program's name, from the
// platform's command tail or else the run's command line (it lives as long
// as the run); words are separated by bytes 0 to 32 and there is no
// quoting. Every word the door reads, a mode's included, comes from here.
Text ArgWord(const RunContext& io, int n);
// Finds the first words of `io`'s command line, once its platform and
// command line are set, for ArgWord to take from there.
void SplitCommandLine(RunContext& io);

struct ParsedNumber {
  int32_t value;
  bool ok;
};
ParsedNumber ParseNumber(std::string_view text);

// The value of an environment variable, at its full length; empty when the
// variable is not set. The name is upper-cased and cut to 31 characters;
// the platform's path style tells whether names differ in case.
std::string_view GetEnvValue(Host& host, std::string_view name);
// The values of `count` variables in one pass over the environment, each
// as GetEnvValue gives it: `values[i]` for `names[i]`, which is upper-case
// already and at most 31 characters long; at most 32 names.
void GetEnvValues(Host& host, const std::string_view* names, std::string_view* values,
                  size_t count);

// Decimal digits, a "-" before negative numbers, at least `min_digits`
// digits, written before `end`; returns where they start (at most 20
// characters before).
char* FormatDecimal(int64_t n, char* end, int min_digits = 1);

// A byte as the sysop's console may show it: itself, or "\xNN" (lower-case
// hex) for a control byte, 0 to 31 and 127, which could steer the console.
// Writes it at `out` and returns how many bytes that took, 1 or 4.
size_t ConsoleSafeByte(char c, char out[4]);

}  // namespace nextlogon
