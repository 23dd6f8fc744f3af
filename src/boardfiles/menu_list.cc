#include "boardfiles/menu_list.h"

#include "boardfiles/file_steps.h"
#include "boardfiles/paths.h"

namespace nextlogon {

void OpenMenuList(RunIo& io, LineFile& list) {
  // The current directory's file, named in full so that the sysop is told
  // exactly which one failed.
  HostPath full;
  SetIoResult(io, FullName(*io.host, kMenuListName, &full), kMenuListName);
  CheckIo(io, kOpenMenuList);
  OpenLineFile(io, list, full.text);
  CheckIo(io, kOpenMenuList);
}

namespace {

// Straight into the table's field: a menu list is read once and never
// copied.
template <size_t Capacity>
void ReadMenuLine(RunIo& io, LineFile& list, ShortString<Capacity>& field) {
  field.length = static_cast<uint8_t>(ReadLineInto(io, list.input, field.chars, Capacity));
  CheckIo(io, kReadMenuList);
}

}  // namespace

void ReadMenuPair(RunIo& io, LineFile& list, MenuChoice& choice) {
  ReadMenuLine(io, list, choice.Description);
  ReadMenuLine(io, list, choice.MenuName);
}

}  // namespace nextlogon
