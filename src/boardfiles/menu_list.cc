#include "boardfiles/menu_list.h"

#include "boardfiles/file_steps.h"
#include "boardfiles/paths.h"

namespace nextlogon {

StepOutcome OpenMenuList(RunContext& io, LineFile& list) {
  // The current directory's file, named in full so that the sysop is told
  // exactly which one failed.
  HostPath full;
  SetIoResult(io, FullName(*io.host, kMenuListName, &full), kMenuListName);
  if (io.status.pending()) return TakeOutcome(io, kOpenMenuList);
  OpenLineFile(io, list, full.text);
  return TakeOutcome(io, kOpenMenuList);
}

namespace {

// Straight into the table's field: a menu list is read once and never
// copied.
template <size_t Capacity>
StepOutcome ReadMenuLine(RunContext& io, LineFile& list, ShortString<Capacity>& field) {
  field.length = static_cast<uint8_t>(ReadLineInto(io, list.input, field.chars, Capacity));
  return TakeOutcome(io, kReadMenuList);
}

}  // namespace

StepOutcome ReadMenuPair(RunContext& io, LineFile& list, MenuChoice& choice) {
  if (StepOutcome read = ReadMenuLine(io, list, choice.Description); !read.ok()) return read;
  return ReadMenuLine(io, list, choice.MenuName);
}

}  // namespace nextlogon
