// The conversation with the caller: header, list, prompt, confirmation.
#pragma once

#include "boardfiles/menu_list.h"
#include "door/door_state.h"

namespace nextlogon {

// Reads STRTMEN.DAT into the table entry by entry, as the list on the
// screen does, handing each entry to `show(door, number, entry, current)`
// as soon as it is read, then sets ChoiceCount; a failure to read, or the
// outcome of a `show` that is no success, ends the reading and is the
// outcome. `current`: its menu name is the caller's
// start menu. A template, so that what an entry costs on the screen is not
// a call more.
template <typename Show>
StepOutcome ReadMenuEntries(DoorState& door, Show show) {
  int number = 1;
  for (;;) {
    MenuChoice& entry = door.Menus.entries[number - 1];
    if (StepOutcome read = ReadMenuPair(door.io, door.MenuList, entry); !read.ok()) return read;
    const bool current = SameText(entry.MenuName, door.Caller.StartMenu);
    if (StepOutcome shown = show(door, number, entry, current); !shown.ok()) return shown;
    ++number;
    // The table holds MaxMenuChoices entries; what follows is not read.
    if (number > MaxMenuChoices) break;
    bool at_end = false;
    if (StepOutcome looked = MenuListAtEnd(door.io, door.MenuList, &at_end); !looked.ok()) {
      return looked;
    }
    if (at_end) break;
  }
  door.ChoiceCount = static_cast<uint8_t>(number - 1);
  return StepOutcome{};
}

// Each step's outcome is what it met writing to the caller, or reading.
StepOutcome ShowHeader(DoorState& door);
// The list, read from STRTMEN.DAT as it is shown.
StepOutcome ShowMenuList(DoorState& door);
// Asks until the caller types the number of an entry; gives that entry in
// `chosen`.
StepOutcome AskSelection(DoorState& door, const MenuChoice** chosen);
StepOutcome ShowConfirmation(DoorState& door, const MenuChoice& choice);

}  // namespace nextlogon
