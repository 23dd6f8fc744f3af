// The board the tests use throughout: "THE BOARD" run by "JOE" on
// 555-1234, with the menus "Main menu"/MAIN and "Files"/FILES.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace nextlogon::testing {

using Menus = std::vector<std::pair<std::string, std::string>>;

inline const Menus kExampleMenus = {{"Main menu", "MAIN"}, {"Files", "FILES"}};

}  // namespace nextlogon::testing
