// make-sample-board [--relative] DIR [ENTRIES [LENGTH]]: writes a small
// board into DIR (which must exist): STATUS.DAT naming DIR as the home of
// USER.LST, a USER.LST of five callers and a STRTMEN.DAT of five menus.
// With --relative, STATUS.DAT names "./" instead, the directory the door
// runs in: the board the release archives and the package carry, which
// works wherever it is copied. With ENTRIES, the menu list is ENTRIES menus
// "Menu number K" (menu names MENUK); with LENGTH as well, each description
// line and each caller's name is made LENGTH characters long (a description
// longer than 255 is cut when read), for boards that stretch the screen.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "testing/board_writer.h"

using namespace nextlogon::board;

namespace {

// `text` filled up to `length` characters with a pattern that shows where
// it was cut.
std::string Stretched(std::string text, size_t length) {
  for (size_t i = text.size(); i < length; ++i) text += static_cast<char>('a' + i % 26);
  return text;
}

}  // namespace

int main(int argc, char** argv) {
  const bool relative = argc >= 2 && std::strcmp(argv[1], "--relative") == 0;
  if (relative) {
    --argc;
    ++argv;
  }
  if (argc < 2 || argc > 4) {
    std::fprintf(stderr, "usage: make-sample-board [--relative] DIR [ENTRIES [LENGTH]]\n");
    return 2;
  }
  const long entries = argc >= 3 ? std::strtol(argv[2], nullptr, 10) : 0;
  const long length = argc >= 4 ? std::strtol(argv[3], nullptr, 10) : 0;
  if (entries < 0 || entries > 1000 || length < 0 || length > 100000) {
    std::fprintf(stderr, "make-sample-board: ENTRIES 0 to 1000, LENGTH 0 to 100000\n");
    return 2;
  }
  char* real = realpath(argv[1], nullptr);
  if (real == nullptr) {
    std::fprintf(stderr, "make-sample-board: %s: %s\n", argv[1], std::strerror(errno));
    return 1;
  }
  std::string dir = real;
  std::free(real);
  if (dir.back() != '/') dir += '/';

  StatusFields status{relative ? "./" : dir, "THE SAMPLE BOARD", "555-0100", "THE SYSOP"};
  std::vector<UserFields> callers = {
      {"SAMPLE SYSOP", "MAIN"},  {"FIRST CALLER", "FILES"}, {"second caller", "MSG"},
      {"THIRD CALLER", "DOORS"}, {"FOURTH CALLER", "MAIN"},
  };
  std::vector<std::pair<std::string, std::string>> menu_entries = {
      {"Main menu", "MAIN"},        {"Message areas", "MSG"},  {"File areas", "FILES"},
      {"Doors and games", "DOORS"}, {"Bulletins", "BULLETIN"},
  };
  if (entries > 0) {
    menu_entries.clear();
    for (long k = 1; k <= entries; ++k) {
      menu_entries.push_back({"Menu number " + std::to_string(k), "MENU" + std::to_string(k)});
    }
  }
  const size_t stretch = static_cast<size_t>(length);
  for (auto& entry : menu_entries) entry.first = Stretched(entry.first, stretch);
  for (auto& caller : callers) caller.user_name = Stretched(caller.user_name, stretch);
  std::string users = UserListBytes(callers);
  std::string menus = MenuListText(menu_entries);
  const struct {
    const char* name;
    std::string bytes;
  } files[] = {
      {"STATUS.DAT", StatusRecordBytes(status)},
      {"USER.LST", users},
      {"STRTMEN.DAT", menus},
  };
  for (const auto& f : files) {
    std::string path = dir + f.name;
    if (!WriteWholeFile(path, f.bytes)) {
      std::fprintf(stderr, "make-sample-board: cannot write %s: %s\n", path.c_str(),
                   std::strerror(errno));
      return 1;
    }
  }
  std::printf("sample board written to %s\n", dir.c_str());
  return 0;
}
