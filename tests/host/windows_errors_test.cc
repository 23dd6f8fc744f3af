// The Windows platform's tables, built and run on every platform.
#include "host/windows_errors.h"

#include <gtest/gtest.h>

#include <string>

namespace nextlogon::testing {
namespace {

TEST(WindowsErrors, ClassicNumbersStayAndTheRestAreMapped) {
  const struct {
    uint32_t error;
    int number;
  } cases[] = {
      {2, 2},        // file not found
      {3, 3},        // path not found
      {4, 4},        // too many open files
      {5, 5},        // access denied
      {6, 6},        // invalid handle
      {12, 12},      // invalid access
      {15, 15},      // invalid drive
      {18, 18},      // no more files
      {19, 150},     // write-protected disk
      {21, 152},     // drive not ready
      {29, 160},     // write fault
      {30, 161},     // read fault
      {31, 162},     // general failure
      {32, 5},       // sharing violation: another node has it
      {33, 5},       // lock violation
      {38, 100},     // end of file
      {39, 101},     // disk full
      {112, 101},    // disk full
      {1295, 101},   // quota exceeded
      {109, 160},    // broken pipe (on the console; a hang-up on the caller's streams)
      {232, 160},    // the pipe is being closed
      {233, 160},    // no process at the other end
      {64, 161},     // network name deleted: the connection dropped
      {1236, 161},   // connection aborted
      {10052, 161},  // network reset (sockets)
      {10054, 161},  // connection reset
      {10057, 161},  // not connected
      {10058, 161},  // shut down
      {123, 3},      // a name the system cannot use
      {206, 3},      // a name too long
      {53, 3},       // network path not found
      {0, 162},
      {7, 162},
      {87, 162},    // invalid parameter
      {1117, 162},  // device I/O error
      {0xFFFFFFFFu, 162},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ErrorNumberFromWindowsError(c.error), c.number) << "error " << c.error;
  }
}

// Only a connection that has gone is a hang-up; a full disk, a fault of the
// device or a handle never opened is a failure the sysop must see.
TEST(WindowsErrors, HangUpsAreTheConnectionsThatHaveGone) {
  const struct {
    uint32_t error;
    bool hung_up;
  } cases[] = {
      {109, true},    // broken pipe
      {232, true},    // the pipe is being closed
      {233, true},    // no process at the other end
      {64, true},     // network name deleted
      {1236, true},   // connection aborted
      {10053, true},  // connection aborted (sockets)
      {10054, true},  // connection reset
      {10052, true},  // network reset
      {10057, true},  // no longer connected
      {10058, true},  // shut down
      {6, false},     // invalid handle
      {29, false},    // write fault
      {30, false},    // read fault
      {112, false},   // disk full
      {1117, false},  // device I/O error
      {0, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(IsHangUpWindowsError(c.error), c.hung_up) << "error " << c.error;
  }
}

// Ctrl-C and Ctrl-Break are the sysop's keyboard; a closed window is the
// line gone; the system shutting down is the board ending the call. A
// logoff, sent only outside the session and for any user's, is none. Only
// the events after whose handler the system ends the process make the
// handler wait for the run's exit.
TEST(WindowsConsoleEvents, EachBreakHasItsCause) {
  const struct {
    uint32_t event;
    bool is_break;
    BreakCause cause;
    bool ends_process;
  } cases[] = {
      {0, true, BreakCause::kKeyboard, false},   // Ctrl-C
      {1, true, BreakCause::kKeyboard, false},   // Ctrl-Break
      {2, true, BreakCause::kSighup, true},      // the window closed
      {5, false, BreakCause::kKeyboard, false},  // logoff: some user's, not the caller's
      {6, true, BreakCause::kTerminate, true},   // shutdown
      {3, false, BreakCause::kKeyboard, false},  // no event of the console's
      {4, false, BreakCause::kKeyboard, false},
      {7, false, BreakCause::kKeyboard, false},
      {0xFFFFFFFFu, false, BreakCause::kKeyboard, false},
  };
  for (const auto& c : cases) {
    ConsoleBreak b = {BreakCause::kQuit, nullptr, false};
    ASSERT_EQ(BreakOfConsoleEvent(c.event, &b), c.is_break) << "event " << c.event;
    if (!c.is_break) continue;
    EXPECT_EQ(b.cause, c.cause) << "event " << c.event;
    EXPECT_EQ(b.ends_process, c.ends_process) << "event " << c.event;
    ASSERT_NE(b.reason, nullptr) << "event " << c.event;
    EXPECT_NE(b.reason[0], 0) << "event " << c.event;
  }
}

// A reason handed out stays as it was, whatever fails after it.
TEST(WindowsReasons, AReasonOutlivesTheFailuresAfterIt) {
  ReasonKeeper keeper;
  const char* first = keeper.Keep(2, "The system cannot find the file specified.\r\n", 44);
  EXPECT_STREQ(first, "The system cannot find the file specified");
  const char* second = keeper.Keep(5, "Access is denied.\r\n", 19);
  EXPECT_STREQ(second, "Access is denied");
  EXPECT_STREQ(first, "The system cannot find the file specified");
  // The same code keeps its words, however the system says them again.
  EXPECT_EQ(keeper.Keep(2, "other words", 11), first);
  EXPECT_EQ(keeper.Find(5), second);
  EXPECT_EQ(keeper.Find(3), nullptr);
}

TEST(WindowsReasons, TheSystemsWordsAsKept) {
  const std::string longest(ReasonKeeper::kTextSize - 1, 'x');
  const struct {
    const char* name;
    uint32_t code;
    std::string text;
    std::string kept;
  } cases[] = {
      {"line end, spaces and full stop go", 32, "The file is in use. \r\n", "The file is in use"},
      {"a full stop inside stays", 33, "A.B. locked", "A.B. locked"},
      {"no words at all", 1117, "", "system error 1117"},
      {"only what the system ends with", 0, " .\r\n", "system error 0"},
      {"the largest code", 0xFFFFFFFFu, "", "system error 4294967295"},
      {"cut to the slot", 206, longest + "yyy", longest},
  };
  ReasonKeeper keeper;
  for (const auto& c : cases) {
    EXPECT_STREQ(keeper.Keep(c.code, c.text.data(), c.text.size()), c.kept.c_str()) << c.name;
  }
}

// Once every slot is taken a new code gets the fixed text, and the words
// already handed out stay.
TEST(WindowsReasons, FullSlotsGiveTheFixedText) {
  ReasonKeeper keeper;
  const char* kept[ReasonKeeper::kSlots];
  for (int i = 0; i < ReasonKeeper::kSlots; ++i) {
    std::string words = "words " + std::to_string(i);
    kept[i] = keeper.Keep(static_cast<uint32_t>(100 + i), words.data(), words.size());
  }
  EXPECT_STREQ(keeper.Keep(999, "late words", 10), ReasonKeeper::kUnkept);
  EXPECT_EQ(keeper.Find(999), nullptr);
  for (int i = 0; i < ReasonKeeper::kSlots; ++i) {
    EXPECT_EQ(std::string(kept[i]), "words " + std::to_string(i)) << "slot " << i;
    EXPECT_EQ(keeper.Keep(static_cast<uint32_t>(100 + i), "x", 1), kept[i]) << "slot " << i;
  }
}

}  // namespace
}  // namespace nextlogon::testing
