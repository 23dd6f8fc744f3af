// make-sample-board DIR: writes a small board into DIR (which must exist):
// STATUS.DAT naming DIR as the home of USER.LST, a USER.LST of five
// callers and a STRTMEN.DAT of five menus.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "testing/board_writer.h"

using namespace nextlogon::board;

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make-sample-board DIR\n");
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

  StatusFields status{dir, "THE SAMPLE BOARD", "555-0100", "THE SYSOP"};
  std::string users = UserListBytes({
      {"SAMPLE SYSOP", "MAIN"},
      {"FIRST CALLER", "FILES"},
      {"second caller", "MSG"},
      {"THIRD CALLER", "DOORS"},
      {"FOURTH CALLER", "MAIN"},
  });
  std::string menus = MenuListText({
      {"Main menu", "MAIN"},
      {"Message areas", "MSG"},
      {"File areas", "FILES"},
      {"Doors and games", "DOORS"},
      {"Bulletins", "BULLETIN"},
  });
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
