// The two platforms' rules for names, as pure functions: built and run on
// every platform, whichever the door itself uses.
#include "host/path_rules.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace nextlogon::testing {
namespace {

// NextPathEntry gets the address of the by-value view, so each call can move the list on to the
// rest while the caller's view stays as it was. The loop ends at the first false, and each entry
// is copied into a string of its own.
std::vector<std::string> Entries(PathStyle style, std::string_view list) {
  std::vector<std::string> entries;
  std::string_view entry;
  while (NextPathEntry(style, &list, &entry)) entries.emplace_back(entry);
  return entries;
}

TEST(PathRules, PathListsSplitOnTheirOwnSeparator) {
  using V = std::vector<std::string>;
  EXPECT_EQ(Entries(PathStyle::kDriveLetter, "C:\\BBS;D:\\X\\"), (V{"C:\\BBS", "D:\\X\\"}));
  // A separator ends an entry, so a leading or doubled one yields an empty entry, but nothing
  // follows the last: four separators here give four entries.
  EXPECT_EQ(Entries(PathStyle::kDriveLetter, ";C:;;X;"), (V{"", "C:", "", "X"}));
  EXPECT_EQ(Entries(PathStyle::kDriveLetter, ""), V{});
  // An empty list has no entries, yet a lone separator ends one empty entry.
  EXPECT_EQ(Entries(PathStyle::kDriveLetter, ";"), V{""});
  EXPECT_EQ(Entries(PathStyle::kDriveLetter, "/usr/bin:/bin"), V{"/usr/bin:/bin"});
  EXPECT_EQ(Entries(PathStyle::kPosix, "/usr/bin:/bin"), (V{"/usr/bin", "/bin"}));
  EXPECT_EQ(Entries(PathStyle::kPosix, "::/x:"), (V{"", "", "/x"}));
  // On POSIX the colon after a drive letter splits too, and the semicolon is an ordinary
  // character.
  EXPECT_EQ(Entries(PathStyle::kPosix, "C:\\BBS;D:\\X"), (V{"C", "\\BBS;D", "\\X"}));
}

TEST(PathRules, CandidatesInAPathEntry) {
  // With drive letters a separator is added unless the entry already ends in a colon, backslash or
  // slash, so an empty entry leads to the root. On POSIX only a slash counts as an ending, and an
  // empty entry leaves the bare name.
  const struct {
    PathStyle style;
    const char* entry;
    const char* candidate;
  } cases[] = {
      {PathStyle::kDriveLetter, "C:", "C:STATUS.DAT"},
      {PathStyle::kDriveLetter, "C:\\BBS\\", "C:\\BBS\\STATUS.DAT"},
      {PathStyle::kDriveLetter, "C:\\BBS", "C:\\BBS\\STATUS.DAT"},
      {PathStyle::kDriveLetter, "C:/BBS/", "C:/BBS/STATUS.DAT"},
      {PathStyle::kDriveLetter, "", "\\STATUS.DAT"},
      {PathStyle::kDriveLetter, "BBS", "BBS\\STATUS.DAT"},
      {PathStyle::kPosix, "", "STATUS.DAT"},
      {PathStyle::kPosix, "/etc/bbs", "/etc/bbs/STATUS.DAT"},
      {PathStyle::kPosix, "/etc/bbs/", "/etc/bbs/STATUS.DAT"},
      {PathStyle::kPosix, "C:", "C:/STATUS.DAT"},
      {PathStyle::kPosix, "a\\", "a\\/STATUS.DAT"},
  };
  for (const auto& c : cases) {
    // One buffer serves the whole loop, so a short result must fully replace a longer one before
    // it.
    static HostPath out;
    PathCandidate(c.style, c.entry, "STATUS.DAT", &out);
    EXPECT_EQ(std::string(out.view()), c.candidate) << "entry \"" << c.entry << "\"";
  }
}

TEST(PathRules, FullNamesWithDriveLetters) {
  // Letters are raised, slashes become backslashes, and ".." stops at the root. For a network name
  // the root is the share: in the server case the first ".." removes BBS and the second finds
  // nothing to remove. A bare "C:" means the root, while "C:STATUS.DAT" starts from the current
  // directory.
  const struct {
    const char* name;
    const char* current;
    // When this is empty, the root of the named drive is used: "D:STATUS.DAT" becomes
    // "D:\STATUS.DAT".
    const char* other_drive;  // the named drive's own current directory
    const char* full;
  } cases[] = {
      {"STATUS.DAT", "C:\\BBS", "", "C:\\BBS\\STATUS.DAT"},
      {"status.dat", "c:\\bbs\\node1", "", "C:\\BBS\\NODE1\\STATUS.DAT"},
      {"", "C:\\BBS", "", "C:\\BBS\\"},
      {"", "C:\\", "", "C:\\"},
      {"C:", "C:\\BBS", "", "C:\\"},
      {"d:", "C:\\BBS", "D:\\DATA", "D:\\"},
      {"\\X\\Y", "D:\\BBS", "", "D:\\X\\Y"},
      {"/x/y/", "D:\\BBS", "", "D:\\X\\Y\\"},
      {"C:STATUS.DAT", "C:\\BBS", "", "C:\\BBS\\STATUS.DAT"},
      {"D:STATUS.DAT", "C:\\BBS", "D:\\DATA", "D:\\DATA\\STATUS.DAT"},
      {"D:STATUS.DAT", "C:\\BBS", "", "D:\\STATUS.DAT"},
      {"D:\\X\\..\\Y", "C:\\BBS", "", "D:\\Y"},
      {"..\\..\\..\\X", "C:\\BBS\\NODE1", "", "C:\\X"},
      {"C:\\..\\..", "C:\\BBS", "", "C:\\"},
      {".\\A\\.\\B\\.", "C:\\BBS", "", "C:\\BBS\\A\\B"},
      {"A\\\\B", "C:\\BBS", "", "C:\\BBS\\A\\B"},
      {"SUB\\..", "C:\\BBS", "", "C:\\BBS"},
      {"\\\\server\\share\\bbs\\..\\..\\STATUS.DAT", "C:\\BBS", "",
       "\\\\SERVER\\SHARE\\STATUS.DAT"},
      {"STATUS.DAT", "\\\\server\\share\\bbs", "", "\\\\SERVER\\SHARE\\BBS\\STATUS.DAT"},
      {"\\X", "\\\\server\\share\\bbs", "", "\\\\SERVER\\SHARE\\X"},
      {"ÄB.DAT", "C:\\BBS", "", "C:\\BBS\\ÄB.DAT"},
  };
  for (const auto& c : cases) {
    static HostPath full;
    // A refusal ends the test here, before the name is compared.
    ASSERT_TRUE(ExpandName(PathStyle::kDriveLetter, c.name, c.current, c.other_drive, &full))
        << c.name;
    EXPECT_EQ(std::string(full.view()), c.full)
        << "name \"" << c.name << "\" in \"" << c.current << "\"";
  }
}

TEST(PathRules, FullNamesOnPosix) {
  // Case is kept, and a backslash or a drive letter is just part of a name. Doubled slashes shrink
  // to one, but a trailing slash stays.
  const struct {
    const char* name;
    const char* full;
  } cases[] = {
      {"STATUS.DAT", "/board/STATUS.DAT"},
      {"", "/board/"},
      {"/../../x", "/x"},
      {"a//b/", "/board/a/b/"},
      {"C:\\x", "/board/C:\\x"},
      {"Mixed/./Case/..", "/board/Mixed"},
      {"../etc/./STATUS.DAT", "/etc/STATUS.DAT"},
      {"/etc/bbs/STATUS.DAT", "/etc/bbs/STATUS.DAT"},
      {"/", "/"},
      {"sub/..", "/board"},
  };
  for (const auto& c : cases) {
    static HostPath full;
    ASSERT_TRUE(ExpandName(PathStyle::kPosix, c.name, "/board", "", &full)) << c.name;
    EXPECT_EQ(std::string(full.view()), c.full) << "name \"" << c.name << "\"";
  }
}

TEST(PathRules, TheOtherDriveIsAskedForOnlyWhenItsDirectoryCounts) {
  // A letter, raised to upper case, comes back only for a name relative to a drive other than the
  // current one. "D:" alone gives 0 because it expands to the root whatever that drive's directory
  // is.
  const struct {
    const char* name;
    char drive;
  } cases[] = {
      {"D:X", 'D'}, {"d:x\\y", 'D'}, {"C:X", 0}, {"D:\\X", 0},
      {"D:/X", 0},  {"D:", 0},       {"X", 0},   {"\\X", 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(OtherDriveNeeded(PathStyle::kDriveLetter, c.name, "C:\\BBS"), c.drive) << c.name;
    EXPECT_EQ(OtherDriveNeeded(PathStyle::kPosix, c.name, "/board"), 0) << c.name;
  }
}

TEST(PathRules, AFullNameThatDoesNotFitIsRefused) {
  static HostPath full;
  // This is kMaxPath - 5 characters long. Adding a separator and "B" makes kMaxPath - 3, which
  // fits; ten letters make kMaxPath + 6, which does not.
  std::string current = "C:\\" + std::string(kMaxPath - 8, 'A');
  EXPECT_TRUE(ExpandName(PathStyle::kDriveLetter, "B", current, "", &full));
  EXPECT_FALSE(ExpandName(PathStyle::kDriveLetter, "BBBBBBBBBB", current, "", &full));
  EXPECT_FALSE(ExpandName(PathStyle::kPosix, "BBBBBBBBBB", "/" + current, "", &full));
}

TEST(PathRules, EnvironmentNamesIgnoreCaseOnlyWithDriveLetters) {
  EXPECT_TRUE(EnvNameIs(PathStyle::kDriveLetter, "Path", "PATH"));
  EXPECT_TRUE(EnvNameIs(PathStyle::kDriveLetter, "PATH", "PATH"));
  // The whole name must match, so a longer name that begins with PATH is another variable.
  EXPECT_FALSE(EnvNameIs(PathStyle::kDriveLetter, "PATHS", "PATH"));
  EXPECT_FALSE(EnvNameIs(PathStyle::kDriveLetter, "", "PATH"));
  EXPECT_FALSE(EnvNameIs(PathStyle::kPosix, "Path", "PATH"));
  EXPECT_TRUE(EnvNameIs(PathStyle::kPosix, "PATH", "PATH"));
}

}  // namespace
}  // namespace nextlogon::testing
