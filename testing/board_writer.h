// Writes the board's three files byte for byte from field values: for the
// sample board and for tests. It uses the door's own record layouts, so a
// layout mistake cannot hide in two places.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace nextlogon::board {

struct StatusFields {
  std::string user_list_dir;
  std::string system_name;
  std::string phone_number;
  std::string sysop_name;
};

struct UserFields {
  std::string user_name;
  std::string start_menu;
};

// One STATUS.DAT record; the unused bytes hold a pattern so that a test can
// tell them from zeros.
std::string StatusRecordBytes(const StatusFields& fields);

// One USER.LST record; `record` varies the pattern of the unused bytes.
std::string UserRecordBytes(const UserFields& fields, uint32_t record);
std::string UserListBytes(const std::vector<UserFields>& users);

// STRTMEN.DAT: description and menu name lines, each ended by CR LF.
std::string MenuListText(const std::vector<std::pair<std::string, std::string>>& entries);

// Writes a whole file; false with errno set on failure.
bool WriteWholeFile(const std::string& path, const std::string& bytes);

}  // namespace nextlogon::board
