#include "boardfiles/menu_list.h"

namespace nextlogon {

void OpenMenuList(LineFile& list) {
  OpenLineFile(list, kMenuListName);
  CheckIo(Step::OpenMenuList);
}

void ReadMenuPair(LineFile& list, MenuChoice& choice) {
  Text description = ReadLine(list.input, kDescriptionCapacity);
  CheckIo(Step::ReadMenuList);
  choice.Description.assign(description.view());
  Text name = ReadLine(list.input, kMenuNameCapacity);
  CheckIo(Step::ReadMenuList);
  choice.MenuName.assign(name.view());
}

bool MenuListAtEnd(LineFile& list) {
  bool at_end = AtEnd(list.input);
  CheckIo(Step::ReadMenuList);
  return at_end;
}

}  // namespace nextlogon
