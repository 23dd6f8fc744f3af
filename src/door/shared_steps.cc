#include "door/shared_steps.h"

#include "boardfiles/paths.h"
#include "door/settings.h"
#include "door/steps.h"
#include "host/errors.h"

namespace nextlogon {

StepOutcome TakeDropFile(DoorState& door) {
  RunContext& io = door.io;
  if (StepOutcome found = FindDropFile(io, door.DropPath.view(), door.Drop); !found.ok()) {
    return found;
  }
  if (StepOutcome read = ReadDropFile(io, door.Drop); !read.ok()) return read;
  door.DropRead = true;
  door.RecordNumber = door.Drop.record - 1;
  door.AnsiEnabled = door.Drop.ansi;
  return StepOutcome{};
}

// A board that hands the door the caller's socket by number: the socket
// stands for standard input and output. A number that names no socket ends
// the run where the streams are bound, since the caller is on no other link.
// The setting wins over a drop file: a sysop sets it for the door alone.
StepOutcome TakeCallerSocket(DoorState& door) {
  RunContext& io = door.io;
  const DoorSettings& settings = door.Settings;
  if (!settings.socket_set()) {
    if (!door.DropRead || !DropNamesSocket(door.Drop)) return StepOutcome{};
    SetIoResult(io, io.host->UseCallerSocket(static_cast<uint64_t>(door.Drop.handle)),
                door.Drop.name.view());
    return TakeOutcome(io, kBindOutput);
  }
  HostResult r = settings.socket.taken
                     ? io.host->UseCallerSocket(settings.socket_number)
                     : HostError(kInvalidHandle, "the value is not a handle's number");
  SetIoResult(io, r, "NEXTLOGON_SOCKET");
  return TakeOutcome(io, kBindOutput);
}

// Each outcome is its own, so that only a failure is ever copied.
StepOutcome OpenBoardFiles(DoorState& door) {
  RunContext& io = door.io;
  if (StepOutcome read = ReadStatusFile(io, door.Settings.path, door.Status, door.StatusFound);
      !read.ok()) {
    return read;
  }
  if (StepOutcome opened = OpenUserList(io, door.UserList, door.Status); !opened.ok()) {
    return opened;
  }
  if (StepOutcome opened = OpenMenuList(io, door.MenuList); !opened.ok()) return opened;
  if (StepOutcome read = ReadUserRecord(io, door.UserList, door.RecordNumber, door.Caller);
      !read.ok() || !door.DropGiven) {
    return read;
  }
  return ProveCaller(io, door.Drop, door.UserList.name, door.RecordNumber,
                     door.Caller.UserName.view());
}

}  // namespace nextlogon
