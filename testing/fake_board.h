// A board in the memory platform: STATUS.DAT, USER.LST and STRTMEN.DAT
// under /board, written with the same helper as real ones, for a whole
// run on it.
#pragma once

#include <string>
#include <vector>

#include "testing/board_writer.h"
#include "testing/example_board.h"
#include "testing/fake_host.h"
#include "testing/run_door.h"

namespace nextlogon::testing {

inline void AddFakeBoard(FakeHost& host, const std::vector<board::UserFields>& users,
                         const Menus& menus = kExampleMenus) {
  host.cwd = "/board";
  host.AddFile("/board/STATUS.DAT",
               board::StatusRecordBytes({"/board/", "THE BOARD", "555-1234", "JOE"}));
  host.AddFile("/board/USER.LST", board::UserListBytes(users));
  host.AddFile("/board/STRTMEN.DAT", board::MenuListText(menus));
}

// The StartMenu field of record `n` as its nine bytes.
inline std::string StartMenuField(const std::string& user_list, size_t n) {
  return user_list.substr(n * 893 + 825, 9);
}

}  // namespace nextlogon::testing
