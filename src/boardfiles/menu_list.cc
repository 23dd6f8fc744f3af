#include "boardfiles/menu_list.h"

#include "boardfiles/file_steps.h"
#include "boardfiles/paths.h"

namespace nextlogon {

void OpenMenuList(LineFile& list) {
  // The current directory's file, named in full so that the sysop is told
  // exactly which one failed.
  HostPath full;
  SetIoResult(FullName(kMenuListName, &full), kMenuListName);
  CheckIo(kOpenMenuList);
  OpenLineFile(list, full.text);
  CheckIo(kOpenMenuList);
}

namespace {

// Straight into the table's field: a menu list is read once and never
// copied.
template <size_t Capacity>
void ReadMenuLine(LineFile& list, ShortString<Capacity>& field) {
  field.length = static_cast<uint8_t>(ReadLineInto(list.input, field.chars, Capacity));
  CheckIo(kReadMenuList);
}

}  // namespace

void ReadMenuPair(LineFile& list, MenuChoice& choice) {
  ReadMenuLine(list, choice.Description);
  ReadMenuLine(list, choice.MenuName);
}

bool MenuListAtEnd(LineFile& list) {
  bool at_end = AtEnd(list.input);
  CheckIo(kReadMenuList);
  return at_end;
}

}  // namespace nextlogon
