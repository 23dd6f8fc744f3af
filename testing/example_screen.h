// The screen of the board used throughout the tests: "THE BOARD" run by
// "JOE" on 555-1234, the menus "Main menu"/MAIN and "Files"/FILES, and the
// caller "JOHN SMITH", whose present start menu is MAIN (which only the
// colour screen shows); the caller chooses 2.
#pragma once

#include <string>
#include <vector>

#include "testing/example_board.h"

namespace nextlogon::testing {

inline const std::string kEsc = "\x1b";

inline std::string Sgr(const std::string& code) { return kEsc + "[" + code + "m"; }

inline std::string ExamplePlainScreen() {
  return "\r\n\r\n" + std::string(15, ' ') + "THE BOARD\r\n" + std::string(15, ' ') +
         "SysOp: JOE\r\n" + std::string(9, ' ') + "Phone Number: 555-1234\r\n\r\n" +
         "  [1] - Main menu\r\n  [2] - Files\r\n\r\n" + "Enter Selection (1 to 2), John Smith : ";
}

inline std::string ExamplePlainConfirmation() {
  return "\r\nAt your next logon, you will start\r\nwith Files.\r\n\r\n";
}

inline std::string ExampleAnsiScreen() {
  return kEsc + "[2J" + "\r\n" + Sgr("1") + Sgr("33") + std::string(15, ' ') + "THE BOARD\r\n" +
         Sgr("36") + std::string(15, ' ') + "SysOp: JOE\r\n" + Sgr("34") + std::string(9, ' ') +
         "Phone Number: 555-1234\r\n\r\n" +
         // entry 1 is the caller's present start menu: white
         Sgr("33") + "  [" + Sgr("37") + "1" + Sgr("33") + "]" + Sgr("34") + " - " + Sgr("37") +
         "Main menu\r\n" + Sgr("33") + "  [" + Sgr("32") + "2" + Sgr("33") + "]" + Sgr("34") +
         " - " + Sgr("35") + "Files\r\n" + "\r\n" + Sgr("31") + "Enter Selection (" + Sgr("36") +
         "1" + Sgr("37") + " to " + Sgr("36") + "2" + Sgr("31") + "), " + kEsc + "[1;34m" +
         "John Smith" + kEsc + "[31m : " + Sgr("37");
}

inline std::string ExampleAnsiConfirmation() {
  return "\r\nAt your next logon, you will start\r\nwith " + Sgr("35") + "Files" + Sgr("32") +
         ".\r\n\r\n";
}

// The two example runs on that board: the command line's words, the
// caller's reply, and the whole of what the caller is sent.
struct ExampleRun {
  const char* name;
  std::vector<std::string> words;
  std::string reply;
  std::string output;
};

inline const ExampleRun kExampleRuns[] = {
    {"plain text", {"0"}, "2\r\n", ExamplePlainScreen() + ExamplePlainConfirmation()},
    {"ANSI colour", {"0", "1"}, "2\r", ExampleAnsiScreen() + ExampleAnsiConfirmation()},
};

}  // namespace nextlogon::testing
