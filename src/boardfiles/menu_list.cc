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
