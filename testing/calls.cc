/*
 * Gives recorded calls their text for logs and tests, and tells which of them touch the caller's
 * link. StreamName's words are also what OnTheCallersLink compares a target with, so the two stay
 * in step.
 */
#include "testing/calls.h"

namespace nextlogon::testing {

const char* OpName(Op op) {
  switch (op) {
    case Op::kOpenStandard:
      return "OpenStandard";
    case Op::kOpen:
      return "Open";
    case Op::kRead:
      return "Read";
    case Op::kWrite:
      return "Write";
    case Op::kSync:
      return "Sync";
    case Op::kClose:
      return "Close";
    case Op::kLookup:
      return "Lookup";
    case Op::kCurrentDirectory:
      return "CurrentDirectory";
    case Op::kFullName:
      return "FullName";
    case Op::kPause:
      return "Pause";
    case Op::kConsole:
      return "Console";
    case Op::kFileSize:
      return "FileSize";
  }
  // Reached only by a value outside the enumerators, as each of those returns above.
  return "?";
}

std::string Call::ToString() const { return std::string(OpName(op)) + "(" + target + ")"; }

const char* StreamName(StandardStream which) {
  switch (which) {
    case StandardStream::kInput:
      return "stdin";
    case StandardStream::kOutput:
      return "stdout";
    case StandardStream::kConsole:
      break;
  }
  return "console";
}

// Both the operation and the target must match: a Write on "console" or a Sync on "stdout" is not
// on the link.
bool OnTheCallersLink(Op op, const std::string& target) {
  return (op == Op::kRead || op == Op::kWrite) && (target == StreamName(StandardStream::kInput) ||
                                                   target == StreamName(StandardStream::kOutput));
}

}  // namespace nextlogon::testing
