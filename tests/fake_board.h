// A board in the fake platform's memory: STATUS.DAT, USER.LST and
// STRTMEN.DAT under /board, written with the same helper as real ones.
#pragma once

#include <string>
#include <vector>

#include "board_writer.h"
#include "example_screen.h"
#include "fake_host.h"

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
