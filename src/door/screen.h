// The conversation with the caller: header, list, prompt, confirmation.
#pragma once

#include "boardfiles/menu_list.h"
#include "door/door_state.h"

namespace nextlogon {

// Reads STRTMEN.DAT into the table entry by entry, as the list on the
// screen does, handing each entry to `show` as soon as it is read, then
// sets ChoiceCount. `current`: its menu name is the caller's start menu.
using ShowMenuEntry = void (*)(DoorState& door, int number, const MenuChoice& entry, bool current);
void ReadMenuEntries(DoorState& door, ShowMenuEntry show);

void ShowHeader(const DoorState& door);
void ShowMenuList(DoorState& door);
// Asks until the caller types the number of an entry; gives that entry.
const MenuChoice& AskSelection(DoorState& door);
void ShowConfirmation(const DoorState& door, const MenuChoice& choice);

}  // namespace nextlogon
