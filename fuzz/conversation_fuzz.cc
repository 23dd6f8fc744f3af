// A whole run on a board in memory, with the caller's record, the menu list
// and the caller's replies taken from the input. Whatever they hold, the
// run ends, and USER.LST changes only in the chosen record's start menu,
// only on success, and only to one of the menus offered.
#include <cstdlib>
#include <cstring>
#include <string>

#include "door/door_state.h"
#include "testing/board_writer.h"
#include "testing/run_door.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace nextlogon;
  using namespace nextlogon::testing;
  std::string in(reinterpret_cast<const char*>(data), size);
  // Input: 893 bytes of the caller's record, then the menu list, a NUL, the replies.
  if (in.size() < 893) return 0;
  std::string record = in.substr(0, 893);
  std::string rest = in.substr(893);
  size_t nul = rest.find('\0');
  std::string menus = rest.substr(0, nul);
  std::string replies = nul == std::string::npos ? "" : rest.substr(nul + 1);

  FakeHost host;
  host.cwd = "/board";
  host.AddFile("/board/STATUS.DAT",
               board::StatusRecordBytes({"/board/", "THE BOARD", "555-1234", "JOE"}));
  std::string list = board::UserRecordBytes({"OTHER", "MAIN"}, 0) + record +
                     board::UserRecordBytes({"OTHER", "MAIN"}, 2);
  host.AddFile("/board/USER.LST", list);
  host.AddFile("/board/STRTMEN.DAT", menus);
  host.input = replies;
  RunOutcome r = RunDoorOn(host, {"1", replies.size() % 2 ? "1" : "0"});

  const std::string& after = host.Bytes("/board/USER.LST");
  if (after.size() != list.size()) std::abort();
  if (r.exit_code != 0) {
    if (r.exit_code != 255) std::abort();  // nothing here can fail but the caller
    if (after != list) std::abort();
    return 0;
  }
  for (size_t i = 0; i < list.size(); ++i) {
    bool field = i >= 893 + 825 && i < 893 + 834;
    if (!field && after[i] != list[i]) std::abort();
  }
  uint8_t length = static_cast<uint8_t>(after[893 + 825]);
  if (length > 8) std::abort();
  std::string chosen = after.substr(893 + 826, length);
  const DoorState& door = *r.door;
  if (door.Selection < 1 || door.Selection > door.ChoiceCount) std::abort();
  if (chosen != door.Menus.entries[door.Selection - 1].MenuName.view()) std::abort();
  return 0;
}
