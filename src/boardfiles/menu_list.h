// STRTMEN.DAT, the sysop's list of start menus: text lines in pairs, a
// description shown to the caller and the menu's name stored for them.
#pragma once

#include <cstdint>

#include "boardfiles/file_steps.h"
#include "support/runtime.h"
#include "support/short_string.h"

namespace nextlogon {

inline constexpr int MaxMenuChoices = 20;
inline constexpr size_t kDescriptionCapacity = 255;
inline constexpr size_t kMenuNameCapacity = 8;

struct MenuChoice {
  ShortString<kDescriptionCapacity> Description;
  ShortString<kMenuNameCapacity> MenuName;
};

// Entries are numbered from 1; entry k is at index k - 1.
struct MenuTable {
  MenuChoice entries[MaxMenuChoices];
};

inline constexpr const char kMenuListName[] = "STRTMEN.DAT";

// Opens STRTMEN.DAT in the current directory, read-only.
StepOutcome OpenMenuList(RunContext& io, LineFile& list);

StepOutcome ReadMenuPair(RunContext& io, LineFile& list, MenuChoice& choice);

// Asked after every entry: in place, as the line reader's own test is.
// Whether the list has ended, in `at_end`.
inline StepOutcome MenuListAtEnd(RunContext& io, LineFile& list, bool* at_end) {
  *at_end = AtEnd(io, list.input);
  if (io.status.pending()) return TakeOutcome(io, kReadMenuList);
  return StepOutcome{};
}

}  // namespace nextlogon
