// The check's report for the sysop: what a run would find in each of the
// board's files as far as it gets, the settings it would take, and how it
// would end.
#pragma once

#include <string_view>

#include "boardfiles/menu_list.h"
#include "door/door_state.h"
#include "support/failure.h"

namespace nextlogon {

// The end a run would come to: the prompt, or a failure with its texts.
struct CheckOutcome {
  int error;
  const FailurePoint* point;      // null: a run would reach the prompt
  std::string_view report;        // the caller's line
  std::string_view console_line;  // the sysop's line
};

// What the check saw of STRTMEN.DAT while the run's own code read it.
struct MenuListNotes {
  int listed;  // entries read into the table so far
  bool name_cut[MaxMenuChoices];
  bool read_to_end;
  int ignored;                  // entries after the last one the table holds
  const char* read_on_failure;  // reading on past the table failed, for this
};

// The whole report on the caller's output, delivered; the outcome is what
// writing it met. Once a failure or a stop is met (a stop may come from a
// look at a file too), the rest of the report is not sent.
StepOutcome WriteCheckReport(DoorState& door, const MenuListNotes& notes,
                             const CheckOutcome& outcome);

}  // namespace nextlogon
