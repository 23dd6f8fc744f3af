// The conversation with the caller: header, list, prompt, confirmation.
#pragma once

#include "boardfiles/menu_list.h"

namespace nextlogon {

// Reads STRTMEN.DAT into the table entry by entry, as the list on the
// screen does, handing each entry to `show` as soon as it is read, then
// sets ChoiceCount. `current`: its menu name is the caller's start menu.
using ShowMenuEntry = void (*)(int number, const MenuChoice& entry, bool current);
void ReadMenuEntries(ShowMenuEntry show);

void ShowHeader();
void ShowMenuList();
void AskSelection();
void ShowConfirmation();

}  // namespace nextlogon
