// The one table of a run's steps is what the sysop's documentation and the
// man page list: every location with the same words, nothing more.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "door/steps.h"
#include "testing/source_text.h"

namespace nextlogon::testing {
namespace {

bool IsLocation(const std::string& s) {
  if (s.size() != 9 || s[4] != ':') return false;
  for (size_t i = 0; i < 9; ++i) {
    if (i != 4 && !((s[i] >= '0' && s[i] <= '9') || (s[i] >= 'A' && s[i] <= 'F'))) return false;
  }
  return true;
}

std::string WithoutBackticks(std::string s) {
  std::erase(s, '`');
  return s;
}

using Rows = std::vector<std::vector<std::string>>;

// The rows of the markdown tables in `text` that hold a location.
Rows TableRows(const std::string& text) {
  Rows rows;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind("| ", 0) != 0) continue;
    std::vector<std::string> cells = Cells(line);
    for (const std::string& c : cells) {
      if (IsLocation(c)) {
        for (std::string& k : cells) k = WithoutBackticks(k);
        rows.push_back(cells);
        break;
      }
    }
  }
  return rows;
}

std::map<std::string, std::string> TableWords() {
  std::map<std::string, std::string> words;
  for (const RunStep& step : kRunSteps) words[step.point->location] = step.words;
  return words;
}

// A step defined but left out of the table would be in no report's
// documentation and in none of the tests that go by the table.
TEST(Steps, EveryStepTheSourcesDefineIsInTheTable) {
  const std::regex definition(R"re(constexpr FailurePoint (\w+) = \{"([^"]*)")re");
  std::map<std::string, std::string> defined;  // location to the name it is defined by
  const std::filesystem::path sources = std::filesystem::path(NEXTLOGON_SOURCE_DIR) / "src";
  for (const auto& entry : std::filesystem::recursive_directory_iterator(sources)) {
    if (!entry.is_regular_file()) continue;
    const std::string relative =
        std::filesystem::relative(entry.path(), NEXTLOGON_SOURCE_DIR).string();
    const std::string text = ReadSource(relative);
    for (auto it = std::sregex_iterator(text.begin(), text.end(), definition);
         it != std::sregex_iterator(); ++it) {
      EXPECT_TRUE(defined.emplace((*it)[2], (*it)[1]).second)
          << (*it)[1] << " in " << relative << " has the location of " << defined[(*it)[2]];
    }
  }
  std::set<std::string> in_table;
  for (const RunStep& step : kRunSteps) in_table.insert(step.point->location);
  ASSERT_FALSE(defined.empty()) << "no step found under " << sources;
  for (const auto& [location, name] : defined) {
    EXPECT_TRUE(in_table.contains(location)) << name << " (" << location << ") is not in the table";
  }
  EXPECT_EQ(in_table.size(), kRunStepCount) << "a step is in the table twice";
}

TEST(Steps, TheSysopsLocationTableIsTheRunsTable) {
  std::map<std::string, std::string> documented;
  for (const auto& row : TableRows(ReadSource("docs/sysop.md"))) {
    ASSERT_EQ(row.size(), 2u) << row[0];
    EXPECT_TRUE(documented.emplace(row[0], row[1]).second) << "listed twice: " << row[0];
  }
  EXPECT_EQ(documented, TableWords());
}

TEST(Steps, TheDesignTableListsTheStepsInTheRunsOrder) {
  Rows rows = TableRows(ReadSource("docs/design.md"));
  ASSERT_EQ(rows.size(), kRunStepCount);
  for (size_t i = 0; i < kRunStepCount; ++i) {
    const RunStep& step = kRunSteps[i];
    ASSERT_EQ(rows[i].size(), 3u) << "row " << i;
    EXPECT_EQ(rows[i][0], step.words) << "row " << i;
    EXPECT_EQ(rows[i][1], step.point->location) << "row " << i;
    EXPECT_EQ(rows[i][2], step.point->action) << "row " << i;
  }
}

TEST(Steps, TheManPageListsEveryLocationWithItsWords) {
  std::map<std::string, std::string> listed;
  std::istringstream in(ReadSource("docs/nextlogon.1.in"));
  std::string line;
  std::string* last = nullptr;
  while (std::getline(in, line)) {
    if (line.size() > 10 && IsLocation(line.substr(0, 9)) && line[9] == ' ') {
      std::string words = line.substr(10);
      if (!words.empty() && (words.back() == ';' || words.back() == '.')) words.pop_back();
      last = &(listed[line.substr(0, 9)] = words);
    } else if (last != nullptr && line.rfind(".BR ", 0) == 0) {
      // A bold word that ends the list ("--check"), as troff writes it.
      std::string word = line.substr(4);
      std::erase(word, '\\');
      if (!word.empty() && word.back() == '.') word.pop_back();
      while (!word.empty() && word.back() == ' ') word.pop_back();
      *last += " " + word;
      last = nullptr;
    } else {
      last = nullptr;
    }
  }
  EXPECT_EQ(listed, TableWords());
}

}  // namespace
}  // namespace nextlogon::testing
