// The project's own files as the tests that hold the documentation to the
// door read them: a file from the source tree, and the cells of a row of
// one of its markdown tables.
#pragma once

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace nextlogon::testing {

// A file by its name under the source tree; empty, and a failure, when it
// cannot be read.
inline std::string ReadSource(const std::string& relative) {
  std::ifstream in(std::string(NEXTLOGON_SOURCE_DIR) + "/" + relative, std::ios::binary);
  EXPECT_TRUE(in.good()) << relative;
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// "| a | b |" gives "a" and "b", each without the spaces around it.
inline std::vector<std::string> Cells(const std::string& row) {
  std::vector<std::string> cells;
  std::istringstream in(row.substr(1));
  std::string cell;
  while (std::getline(in, cell, '|')) {
    size_t first = cell.find_first_not_of(' ');
    size_t last = cell.find_last_not_of(' ');
    cells.push_back(first == std::string::npos ? "" : cell.substr(first, last - first + 1));
  }
  return cells;
}

}  // namespace nextlogon::testing
