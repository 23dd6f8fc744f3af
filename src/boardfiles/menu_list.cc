#include "boardfiles/menu_list.h"

#include "boardfiles/paths.h"

namespace nextlogon {

void OpenMenuList(LineFile& list) {
  // The current directory's file, named in full so that the sysop is told
  // exactly which one failed.
  static HostPath full;
  SetIoError(FullName(kMenuListName, &full), kMenuListName);
  CheckIo(Step::OpenMenuList);
  OpenLineFile(list, full.text);
  CheckIo(Step::OpenMenuList);
}

namespace {

// Straight into the table's field: a menu list is read once and never
// copied.
template <size_t Capacity>
void ReadMenuLine(LineFile& list, ShortString<Capacity>& field) {
  field.length = static_cast<uint8_t>(ReadLineInto(list.input, field.chars, Capacity));
  CheckIo(Step::ReadMenuList);
}

}  // namespace

void ReadMenuPair(LineFile& list, MenuChoice& choice) {
  ReadMenuLine(list, choice.Description);
  ReadMenuLine(list, choice.MenuName);
}

bool MenuListAtEnd(LineFile& list) {
  bool at_end = AtEnd(list.input);
  CheckIo(Step::ReadMenuList);
  return at_end;
}

}  // namespace nextlogon
