// The board's files laid out on a real file system as sysops lay them out:
// symbolic links between node directories, "..", directories and files
// under the board's names in several cases, and a console that cannot be
// written. Each run must end as it should, say so on both sides, and leave
// every board's USER.LST in the tree as it was unless that run chose.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>

#include "testing/console_lines.h"
#include "testing/door_process.h"
#include "testing/example_screen.h"
#include "testing/printable.h"

namespace nextlogon::testing {
namespace {

namespace fs = std::filesystem;

// A tree of boards under one scratch directory. Paths are given relative
// to its root.
class Tree {
 public:
  Tree() {
    char resolved[PATH_MAX];
    if (realpath(scratch_.dir().c_str(), resolved) != nullptr) real_root_ = resolved;
  }

  // Where the door is started; "/" and a name make a path in the tree.
  std::string ScratchPath(const std::string& relative) const { return scratch_.Path(relative); }
  // The same place as the kernel names it (the scratch directory itself
  // may lie behind a link).
  std::string Real(const std::string& relative) const { return real_root_ + "/" + relative; }

  void Dir(const std::string& relative) const { fs::create_directories(ScratchPath(relative)); }
  void Link(const std::string& relative, const std::string& target) const {
    fs::create_symlink(target, ScratchPath(relative));
  }
  void File(const std::string& relative, const std::string& bytes) const {
    scratch_.Write(relative, bytes);
  }
  void Remove(const std::string& relative) const { fs::remove(ScratchPath(relative)); }
  void Rename(const std::string& from, const std::string& to) const {
    fs::rename(ScratchPath(from), ScratchPath(to));
  }

  // A board: STATUS.DAT naming `dir` as the list's directory, and its
  // USER.LST of two callers.
  void Board(const std::string& dir, const std::string& system_name) const {
    Dir(dir);
    File(dir + "/STATUS.DAT",
         board::StatusRecordBytes({ScratchPath(dir) + "/", system_name, "555-1234", "JOE"}));
    File(dir + "/USER.LST", board::UserListBytes({{"JOHN SMITH", "MAIN"}, {"SECOND", "MAIN"}}));
  }
  void Menus(const std::string& dir) const {
    Dir(dir);
    File(dir + "/STRTMEN.DAT", board::MenuListText(kExampleMenus));
  }

  // Every user list in the tree (any case form of the name, regular files
  // only), by its path relative to the root.
  std::map<std::string, std::string> UserLists() const {
    std::map<std::string, std::string> lists;
    for (const auto& entry : fs::recursive_directory_iterator(scratch_.dir())) {
      if (entry.is_symlink() || !entry.is_regular_file()) continue;
      std::string name = entry.path().filename();
      for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
      if (name != "USER.LST") continue;
      std::string relative = fs::relative(entry.path(), scratch_.dir());
      lists[relative] = scratch_.Read(relative);
    }
    return lists;
  }

 private:
  ScratchBoard scratch_;
  std::string real_root_;
};

struct TreeCase {
  const char* name;
  std::function<void(const Tree&)> prepare;  // changes to the standard tree
  std::string path;                          // PATH; "@" stands for the tree's root
  int exit_code;
  std::string report;         // the whole of standard output on a failure
  std::string shown;          // on success: a text the caller must have been shown
  std::string console;        // a text the console must hold; "@" and "%" as in Expand
  std::string chosen;         // the list written on success, relative to the root
  const char* cwd = nullptr;  // where the door runs, when not the tree's usual place
};

// "@" is the tree's root as given, "%" the root as the kernel names it.
std::string Expand(const Tree& tree, const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '@') {
      out += tree.ScratchPath("");
      out.pop_back();
    } else if (c == '%') {
      out += tree.Real("");
      out.pop_back();
    } else {
      out += c;
    }
  }
  return out;
}

// Runs the door in `cwd` and checks the case's outcome on both sides and on
// every user list of the tree.
void RunCase(const Tree& tree, const TreeCase& c, const char* usual_cwd) {
  SCOPED_TRACE(c.name);
  if (c.prepare) c.prepare(tree);
  std::map<std::string, std::string> before = tree.UserLists();
  ASSERT_FALSE(before.empty());
  DoorOptions o;
  o.args = {"0"};
  o.cwd = tree.ScratchPath(c.cwd != nullptr ? c.cwd : usual_cwd);
  o.input = "2\r";
  o.env = {"PATH=" + Expand(tree, c.path), "NEXTLOGON_PAUSE_MS=0"};
  ProcessResult r = RunDoorProcess(o);

  EXPECT_EQ(r.exit_code, c.exit_code) << Untagged(r.err);
  if (c.exit_code == 0) {
    EXPECT_NE(r.out.find(c.shown), std::string::npos) << Printable(r.out);
    EXPECT_EQ(r.out.find("Runtime error"), std::string::npos) << Printable(r.out);
  } else {
    EXPECT_EQ(r.out, c.report) << Printable(r.out);
  }
  EXPECT_NE(Untagged(r.err).find(Expand(tree, c.console)), std::string::npos)
      << Printable(Untagged(r.err));

  std::map<std::string, std::string> after = tree.UserLists();
  ASSERT_EQ(after.size(), before.size());
  for (const auto& [list, bytes] : before) {
    if (list != c.chosen) {
      EXPECT_EQ(after[list], bytes) << list << " changed";
      continue;
    }
    // Only the caller's start menu: FILES.
    std::string expected = bytes;
    expected.replace(825, 6,
                     "\x05"
                     "FILES");
    EXPECT_EQ(after[list], expected) << list << " was not written as chosen";
  }
  if (!c.chosen.empty()) {
    EXPECT_EQ(before.count(c.chosen), 1u) << "no list " << c.chosen;
  }
}

// Two boards, and a link that points into the first one's node:
//   srv/nodeA/cfg/   board A (STATUS.DAT, USER.LST), srv/nodeA/y/ empty
//   bbs/link  ->     ../srv/nodeA/y
//   bbs/cfg/         board B
//   bbs/node/        STRTMEN.DAT; the door runs here
// Through the link, bbs/link/../cfg is srv/nodeA/cfg; as text it is bbs/cfg.
void StandardTree(const Tree& tree) {
  tree.Board("srv/nodeA/cfg", "NODE A");
  tree.Dir("srv/nodeA/y");
  tree.Board("bbs/cfg", "NODE B");
  tree.Link("bbs/link", "../srv/nodeA/y");
  tree.Menus("bbs/node");
}

TEST(BoardFilesOnARealFileSystem, TheFileFoundThroughALinkAndDotDotIsTheFileOpened) {
  const TreeCase cases[] = {
      {"an absolute PATH entry through the link", nullptr, "@/bbs/link/../cfg", 0, "", "NODE A", "",
       "srv/nodeA/cfg/USER.LST"},
      {"a relative PATH entry through the link", nullptr, "../link/../cfg", 0, "", "NODE A", "",
       "srv/nodeA/cfg/USER.LST"},
      {"no file where the textual form points",
       [](const Tree& t) { t.Remove("bbs/cfg/STATUS.DAT"); }, "@/bbs/link/../cfg", 0, "", "NODE A",
       "", "srv/nodeA/cfg/USER.LST"},
      {"the sysop is shown the file that was read",
       [](const Tree& t) { t.File("srv/nodeA/cfg/STATUS.DAT", std::string(5000, 'x')); },
       "@/bbs/link/../cfg", 100, "Runtime error 100 at 0002:0030.\r\n", "",
       "nextlogon: cannot read record 0 of %/srv/nodeA/cfg/STATUS.DAT: ", ""},
      {"found in the current directory through a linked node",
       [](const Tree& t) {
         t.Remove("bbs/node/STRTMEN.DAT");
         t.Menus("srv/nodeA/y");
         t.File("srv/nodeA/y/STATUS.DAT", board::StatusRecordBytes({t.ScratchPath("srv/nodeA/cfg/"),
                                                                    "NODE A HERE", "1", "J"}));
       },
       "@/bbs/cfg", 0, "", "NODE A HERE", "", "srv/nodeA/cfg/USER.LST", "bbs/link"},
  };
  for (const TreeCase& c : cases) {
    Tree tree;
    StandardTree(tree);
    RunCase(tree, c, "bbs/node");
  }
}

// One board whose files all lie in the directory the door runs in, and a
// second one elsewhere that PATH may reach.
void NodeTree(const Tree& tree) {
  tree.Board("node", "THE NODE");
  tree.Menus("node");
  tree.Board("other", "THE OTHER");
}

TEST(BoardFilesOnARealFileSystem, OnlyRegularFilesStandForTheBoardsFiles) {
  auto replace_by_directory = [](const char* name) {
    return [name](const Tree& t) {
      t.Remove(std::string("node/") + name);
      t.Dir(std::string("node/") + name);
    };
  };
  // The case form that a directory must not hide: the file renamed to
  // lower case, a directory beside it under a name that sorts first.
  auto case_form_behind_a_directory = [](const char* name, const char* lower,
                                         const char* directory) {
    return [=](const Tree& t) {
      t.Rename(std::string("node/") + name, std::string("node/") + lower);
      t.Dir(std::string("node/") + directory);
    };
  };
  const TreeCase cases[] = {
      {"a directory named STATUS.DAT, nothing on PATH", replace_by_directory("STATUS.DAT"),
       "/nonexistent", 2, "Runtime error 002 at 0002:0010.\r\n", "",
       "nextlogon: cannot find STATUS.DAT in the current directory %/node/ or on PATH "
       "\"/nonexistent\": No such file or directory (error 2)\n",
       ""},
      {"a directory named STATUS.DAT, the other board on PATH", replace_by_directory("STATUS.DAT"),
       "@/other", 0, "", "THE OTHER", "", "other/USER.LST"},
      {"a directory named USER.LST", replace_by_directory("USER.LST"), "/nonexistent", 5,
       "Runtime error 005 at 0002:0050.\r\n", "",
       "nextlogon: cannot open @/node/USER.LST: Is a directory (error 5)\n", ""},
      {"a directory named STRTMEN.DAT", replace_by_directory("STRTMEN.DAT"), "/nonexistent", 5,
       "Runtime error 005 at 0002:0090.\r\n", "",
       "nextlogon: cannot open %/node/STRTMEN.DAT: Is a directory (error 5)\n", ""},
      {"a named pipe under STRTMEN.DAT is refused without waiting",
       [](const Tree& t) {
         t.Remove("node/STRTMEN.DAT");
         ASSERT_EQ(mkfifo(t.ScratchPath("node/STRTMEN.DAT").c_str(), 0644), 0);
       },
       "/nonexistent", 5, "Runtime error 005 at 0002:0090.\r\n", "",
       "nextlogon: cannot open %/node/STRTMEN.DAT: Not a regular file (error 5)\n", ""},
      {"STATUS.Dat a directory, status.dat the file",
       case_form_behind_a_directory("STATUS.DAT", "status.dat", "STATUS.Dat"), "/nonexistent", 0,
       "", "THE NODE", "", "node/USER.LST"},
      {"STRTMEN.dat a directory, strtmen.dat the file",
       case_form_behind_a_directory("STRTMEN.DAT", "strtmen.dat", "STRTMEN.dat"), "/nonexistent", 0,
       "", "Files", "", "node/USER.LST"},
      {"USER.Lst a directory, user.lst the file",
       case_form_behind_a_directory("USER.LST", "user.lst", "USER.Lst"), "/nonexistent", 0, "",
       "THE NODE", "", "node/user.lst"},
      {"a directory under the exact name, the file in lower case",
       case_form_behind_a_directory("STRTMEN.DAT", "strtmen.dat", "STRTMEN.DAT"), "/nonexistent", 0,
       "", "Files", "", "node/USER.LST"},
      {"a case form that links to a directory is skipped, one that links to a file is used",
       [](const Tree& t) {
         t.Remove("node/STATUS.DAT");
         t.Link("node/STATUS.dat", "../other");
         t.Link("node/Status.DAT", "../other/STATUS.DAT");
       },
       "/nonexistent", 0, "", "THE OTHER", "", "other/USER.LST"},
      {"a link loop under STATUS.DAT is passed over for PATH",
       [](const Tree& t) {
         t.Remove("node/STATUS.DAT");
         t.Link("node/STATUS.DAT", "STATUS.DAT");
       },
       "@/other", 0, "", "THE OTHER", "", "other/USER.LST"},
      {"a link loop under STATUS.DAT and nothing on PATH: the sysop is told why",
       [](const Tree& t) {
         t.Remove("node/STATUS.DAT");
         t.Link("node/STATUS.DAT", "STATUS.DAT");
       },
       "/nonexistent", 2, "Runtime error 002 at 0002:0010.\r\n", "",
       "or on PATH \"/nonexistent\" (STATUS.DAT: Too many levels of symbolic links): "
       "No such file or directory (error 2)\n",
       ""},
      {"a NUL byte in the list's directory is shown, not cut at",
       [](const Tree& t) {
         t.File("node/STATUS.DAT",
                board::StatusRecordBytes({std::string("da\0ta/", 6), "N", "1", "J"}));
       },
       "/nonexistent", 3, "Runtime error 003 at 0002:0050.\r\n", "",
       "nextlogon: cannot open da\\x00ta/USER.LST: Invalid file name (error 3)\n", ""},
  };
  for (const TreeCase& c : cases) {
    Tree tree;
    NodeTree(tree);
    RunCase(tree, c, "node");
  }
}

// A board file's name that is a symbolic link says where the file is meant
// to be, whether or not anything is there: it never gives way to a case
// form of the name beside it, and one that points nowhere is "file not
// found" at that file's open, the console naming the link and its target.
// On PATH the search stops at such a STATUS.DAT.
TEST(BoardFilesOnARealFileSystem, ALinkUnderABoardFilesNameNeverGivesWayToACaseForm) {
  // The file renamed to lower case, the exact name a link to `target`.
  auto link_beside_old_copy = [](const char* dir, const char* name, const char* lower,
                                 std::string target) {
    return [=](const Tree& t) {
      t.Rename(std::string(dir) + "/" + name, std::string(dir) + "/" + lower);
      t.Link(std::string(dir) + "/" + name,
             target[0] == '@' ? t.ScratchPath(target.substr(2)) : target);
    };
  };
  const TreeCase cases[] = {
      {"USER.LST a link to a share not mounted, user.lst beside",
       link_beside_old_copy("node", "USER.LST", "user.lst", "@/share/USER.LST"), "/nonexistent", 2,
       "Runtime error 002 at 0002:0050.\r\n", "",
       "nextlogon: cannot open @/node/USER.LST: a link to @/share/USER.LST, which does not exist "
       "(error 2)\n",
       ""},
      {"USER.LST a relative link to nothing: its target as written",
       link_beside_old_copy("node", "USER.LST", "User.Lst", "../share/USER.LST"), "/nonexistent", 2,
       "Runtime error 002 at 0002:0050.\r\n", "",
       "nextlogon: cannot open @/node/USER.LST: a link to ../share/USER.LST, which does not exist "
       "(error 2)\n",
       ""},
      {"USER.LST a link to a directory, user.lst beside",
       link_beside_old_copy("node", "USER.LST", "user.lst", "../other"), "/nonexistent", 5,
       "Runtime error 005 at 0002:0050.\r\n", "",
       "nextlogon: cannot open @/node/USER.LST: Is a directory (error 5)\n", ""},
      {"STRTMEN.DAT a link to nothing, strtmen.dat beside",
       link_beside_old_copy("node", "STRTMEN.DAT", "strtmen.dat", "@/share/STRTMEN.DAT"),
       "/nonexistent", 2, "Runtime error 002 at 0002:0090.\r\n", "",
       "nextlogon: cannot open %/node/STRTMEN.DAT: a link to @/share/STRTMEN.DAT, which does not "
       "exist (error 2)\n",
       ""},
      {"STATUS.DAT a link to nothing, status.dat beside, the other board on PATH",
       link_beside_old_copy("node", "STATUS.DAT", "status.dat", "@/share/STATUS.DAT"), "@/other", 2,
       "Runtime error 002 at 0002:0020.\r\n", "",
       "nextlogon: cannot open %/node/STATUS.DAT: a link to @/share/STATUS.DAT, which does not "
       "exist (error 2)\n",
       ""},
      {"on PATH, the search stops at a STATUS.DAT link to nothing",
       [](const Tree& t) {
         t.Remove("node/STATUS.DAT");
         t.Dir("gone");
         t.Link("gone/STATUS.DAT", t.ScratchPath("share/STATUS.DAT"));
         t.File("gone/status.dat",
                board::StatusRecordBytes({t.ScratchPath("other/"), "OLD", "1", "J"}));
       },
       "@/gone:@/other", 2, "Runtime error 002 at 0002:0020.\r\n", "",
       "nextlogon: cannot open %/gone/STATUS.DAT: a link to @/share/STATUS.DAT, which does not "
       "exist (error 2)\n",
       ""},
  };
  for (const TreeCase& c : cases) {
    Tree tree;
    NodeTree(tree);
    RunCase(tree, c, "node");
  }
}

// A process blocked opening `fifo` for writing: any open of it for reading
// (read-only or read-write, blocking or not) lets it go.
pid_t WriterWaitingFor(const std::string& fifo) {
  pid_t writer = fork();
  if (writer == 0) {
    int fd = open(fifo.c_str(), O_WRONLY);
    _exit(fd >= 0 ? 0 : 1);
  }
  return writer;
}

// Whether `pid` sleeps in its open. Once let go it never sleeps there
// again: it runs on, ends or has ended.
bool WaitsInItsOpen(pid_t pid) {
  std::ifstream stat_file("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!std::getline(stat_file, line)) return false;
  size_t close = line.rfind(')');
  if (close == std::string::npos || close + 2 >= line.size() || line[close + 2] != 'S') {
    return false;
  }
  std::ifstream syscall_file("/proc/" + std::to_string(pid) + "/syscall");
  long number = -2;
  return (syscall_file >> number) && number == SYS_openat;
}

// A named pipe under a board file's name is refused by its look alone: it
// is never opened, so that a program waiting at its other end (a writer
// here; any open for reading would let it go) goes on waiting.
TEST(BoardFilesOnARealFileSystem, ANamedPipeUnderABoardFilesNameIsNeverOpened) {
  const struct {
    const char* name;
    const char* file;  // in node/, where the door runs
    std::vector<std::string> args;
    const char* path;  // PATH; "@" as in Expand
    int exit_code;
    std::string out;      // a text standard output holds
    std::string console;  // a text the console holds (a check reports it on standard output)
  } cases[] = {
      {"USER.LST in a run",
       "USER.LST",
       {"0"},
       "/nonexistent",
       5,
       "Runtime error 005 at 0002:0050.\r\n",
       "nextlogon: cannot open @/node/USER.LST: Not a regular file (error 5)\n"},
      {"USER.LST in a check",
       "USER.LST",
       {"--check", "0"},
       "/nonexistent",
       5,
       "the caller would see: Runtime error 005 at 0002:0050.\n",
       "nextlogon: cannot open @/node/USER.LST: Not a regular file (error 5)\n"},
      {"STRTMEN.DAT in a run",
       "STRTMEN.DAT",
       {"0"},
       "/nonexistent",
       5,
       "Runtime error 005 at 0002:0090.\r\n",
       "nextlogon: cannot open %/node/STRTMEN.DAT: Not a regular file (error 5)\n"},
      {"STRTMEN.DAT in a check",
       "STRTMEN.DAT",
       {"--check", "0"},
       "/nonexistent",
       5,
       "the caller would see: Runtime error 005 at 0002:0090.\n",
       "nextlogon: cannot open %/node/STRTMEN.DAT: Not a regular file (error 5)\n"},
      {"STATUS.DAT, nothing on PATH",
       "STATUS.DAT",
       {"0"},
       "/nonexistent",
       2,
       "Runtime error 002 at 0002:0010.\r\n",
       "nextlogon: cannot find STATUS.DAT"},
      {"STATUS.DAT, the other board on PATH", "STATUS.DAT", {"0"}, "@/other", 0, "THE OTHER", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Tree tree;
    NodeTree(tree);
    const std::string fifo = tree.ScratchPath(std::string("node/") + c.file);
    tree.Remove(std::string("node/") + c.file);
    ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0) << std::strerror(errno);
    pid_t writer = WriterWaitingFor(fifo);
    ASSERT_GT(writer, 0);
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!WaitsInItsOpen(writer) && std::chrono::steady_clock::now() < deadline) sched_yield();
    ASSERT_TRUE(WaitsInItsOpen(writer)) << "the writer does not wait at the pipe";
    std::map<std::string, std::string> before = tree.UserLists();

    DoorOptions o;
    o.args = c.args;
    o.cwd = tree.ScratchPath("node");
    o.input = "2\r";
    o.env = {"PATH=" + Expand(tree, c.path), "NEXTLOGON_PAUSE_MS=0"};
    ProcessResult r = RunDoorProcess(o);
    bool still_waits = WaitsInItsOpen(writer);
    kill(writer, SIGKILL);
    waitpid(writer, nullptr, 0);

    EXPECT_TRUE(still_waits) << "the door opened the pipe";
    EXPECT_EQ(r.exit_code, c.exit_code) << r.err;
    EXPECT_NE(r.out.find(c.out), std::string::npos) << Printable(r.out);
    const std::string console = c.args[0] == "--check" ? r.out : Untagged(r.err);
    EXPECT_NE(console.find(Expand(tree, c.console)), std::string::npos) << Printable(console);
    std::map<std::string, std::string> after = tree.UserLists();
    if (c.exit_code == 0) {
      std::string chosen = before["other/USER.LST"];
      chosen.replace(825, 6,
                     "\x05"
                     "FILES");
      EXPECT_EQ(after["other/USER.LST"], chosen) << "the choice was not stored";
      after["other/USER.LST"] = before["other/USER.LST"];
    }
    EXPECT_EQ(after, before);
  }
}

// A USER.LST under a read lease, which NFS delegations and Samba oplocks
// are: the run's open for writing waits while the holder is told to let
// go, as any program's open would, and the choice is stored once it has;
// it does not fail at once. A signal while it waits ends the run then, not
// when the lease is let go (by default 45 s later).
TEST(BoardFilesOnARealFileSystem, AListUnderAReadLeaseIsWaitedFor) {
  for (bool signalled : {false, true}) {
    SCOPED_TRACE(signalled ? "SIGTERM during the wait" : "the lease let go");
    Tree tree;
    NodeTree(tree);
    const std::string list = tree.ScratchPath("node/USER.LST");
    const std::string before = tree.UserLists()["node/USER.LST"];
    // Told of the break by SIGIO, which would end the test's process.
    struct sigaction ignore = {};
    struct sigaction kept = {};
    ignore.sa_handler = SIG_IGN;
    ASSERT_EQ(sigaction(SIGIO, &ignore, &kept), 0);
    int held = open(list.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(held, 0) << std::strerror(errno);
    if (fcntl(held, F_SETLEASE, F_RDLCK) != 0) {
      int e = errno;
      close(held);
      sigaction(SIGIO, &kept, nullptr);
      GTEST_SKIP() << "this file system gives no lease: " << std::strerror(e);
    }
    DoorOptions o;
    o.args = {"0"};
    o.cwd = tree.ScratchPath("node");
    o.env = {"PATH=/nonexistent", "NEXTLOGON_PAUSE_MS=0"};
    LiveDoor door(o, Link::kPipes);
    bool waited = door.WaitUntilBlockedIn({SYS_openat, SYS_open});
    long ms = -1;
    if (signalled) {
      door.Signal(SIGTERM);
      ms = door.MillisecondsToExit(10000);
    }
    EXPECT_EQ(fcntl(held, F_SETLEASE, F_UNLCK), 0) << std::strerror(errno);
    close(held);
    sigaction(SIGIO, &kept, nullptr);
    EXPECT_TRUE(waited) << "the door did not wait at its open: " << Printable(door.out());
    if (signalled) {
      EXPECT_GE(ms, 0) << "the door went on waiting for the lease";
      ProcessResult r = door.Finish();
      EXPECT_EQ(r.exit_code, 255) << r.err;
      EXPECT_NE(Untagged(r.err).find("nextlogon: SIGTERM: the board ended the call; nothing "
                                     "written"),
                std::string::npos)
          << Untagged(r.err);
      EXPECT_EQ(tree.UserLists()["node/USER.LST"], before);
      continue;
    }
    ASSERT_TRUE(door.WaitFor("Enter Selection (1 to 2), John Smith : ")) << Printable(door.out());
    door.Send("2\r");
    ProcessResult r = door.Finish();
    EXPECT_EQ(r.exit_code, 0) << r.err;
    std::string chosen = before;
    chosen.replace(825, 6,
                   "\x05"
                   "FILES");
    EXPECT_EQ(tree.UserLists()["node/USER.LST"], chosen);
  }
}

// A menu list of gigabytes with no line end (a sparse file: no disk is
// used) keeps the door reading for many seconds. A signal ends the run
// within a moment all the same, and of two sent in turn the console names
// the first, not the one the system would hand over first (SIGHUP's number
// is the lower).
TEST(BoardFilesOnARealFileSystem, ASignalEndsARunReadingAHugeListAtOnce) {
  const struct {
    const char* name;
    std::vector<int> signals;
    const char* named;
  } cases[] = {
      {"SIGTERM", {SIGTERM}, "nextlogon: SIGTERM: the board ended the call; nothing written"},
      {"SIGTERM, then SIGHUP",
       {SIGTERM, SIGHUP},
       "nextlogon: SIGTERM: the board ended the call; nothing written"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Tree tree;
    NodeTree(tree);
    const std::string before = tree.UserLists()["node/USER.LST"];
    const std::string menus = tree.ScratchPath("node/STRTMEN.DAT");
    ASSERT_EQ(truncate(menus.c_str(), 0), 0) << std::strerror(errno);
    // Big enough that no door reads it through before the signal comes.
    ASSERT_EQ(truncate(menus.c_str(), off_t{1} << 40), 0) << std::strerror(errno);
    DoorOptions o;
    o.args = {"0"};
    o.cwd = tree.ScratchPath("node");
    // On a terminal each statement is delivered at once: once the header
    // is out, the door is reading the list.
    LiveDoor door(o, Link::kTerminal);
    ASSERT_TRUE(door.WaitFor("555-1234\r\n\r\n")) << Printable(door.out());
    door.Signal(c.signals[0]);
    // A board's second signal comes a moment after its first, if the door
    // is still there.
    long ms = door.MillisecondsToExit(c.signals.size() > 1 ? 300 : 3000);
    if (ms < 0 && c.signals.size() > 1) {
      door.Signal(c.signals[1]);
      ms = door.MillisecondsToExit(3000);
    }
    ProcessResult r = door.Finish();
    EXPECT_GE(ms, 0) << "the door read on, deaf to the signal";
    EXPECT_EQ(r.exit_code, 255) << r.err;
    EXPECT_NE(Untagged(r.err).find(c.named), std::string::npos) << Untagged(r.err);
    EXPECT_EQ(tree.UserLists()["node/USER.LST"], before);
  }
}

// A description of a quarter of a gigabyte is cut to what the screen shows; the
// rest of it is looked through at the pace the disk gives it, not a small
// block at a time (millions of reads), and the entries after it are there.
TEST(BoardFilesOnARealFileSystem, TheRestOfAHugeLineIsLookedThroughInBigReads) {
  Tree tree;
  NodeTree(tree);
  const std::string menus = tree.ScratchPath("node/STRTMEN.DAT");
  const off_t huge = off_t{1} << 28;
  {
    int fd = open(menus.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
    ASSERT_GE(fd, 0) << std::strerror(errno);
    ASSERT_EQ(pwrite(fd, "Huge", 4, 0), 4);
    const char rest[] = "\r\nHUGE\r\nFiles\r\nFILES\r\n";
    ASSERT_EQ(pwrite(fd, rest, sizeof rest - 1, huge), static_cast<ssize_t>(sizeof rest - 1));
    close(fd);
  }
  {
    // Read once first, as the file of a board in use is: in the system's
    // cache, so that the door's time is its reading, not the disk's.
    int fd = open(menus.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0) << std::strerror(errno);
    static char block[1 << 20];
    while (read(fd, block, sizeof block) > 0) {
    }
    close(fd);
  }
  DoorOptions o;
  o.args = {"0"};
  o.cwd = tree.ScratchPath("node");
  o.input = "2\r";
  ProcessResult r = RunDoorProcess(o);
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_NE(r.out.find("[2] - Files"), std::string::npos) << Printable(r.out.substr(0, 400));
  // A quarter of a gigabyte in 128-byte reads is two million system calls:
  // a second or more of the door's time. In big reads it is a tenth of it.
  EXPECT_LT(r.cpu_ms, 500) << "the door read the long line a small block at a time";
}

TEST(BoardFilesOnARealFileSystem, AConsoleThatCannotBeWrittenIsReportedOnTheCallersSide) {
  const struct {
    const char* name;
    void (*console)(DoorOptions& o);
    int exit_code;
    const char* report;
  } cases[] = {
      {"the console on a full disk", [](DoorOptions& o) { o.stderr_path = "/dev/full"; }, 101,
       "Runtime error 101 at 0001:0010.\r\n"},
      {"the console on a pipe whose reader has gone",
       [](DoorOptions& o) { o.stderr_unread = true; }, 160, "Runtime error 160 at 0001:0010.\r\n"},
      // A hung log: the door gives up on it within the idle limit, here a
      // second, and the caller is not held.
      {"the console on a full pipe whose reader has stopped",
       [](DoorOptions& o) {
         o.stderr_stalled = true;
         o.env.push_back("NEXTLOGON_IDLE=1");
       },
       160, "Runtime error 160 at 0001:0010.\r\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Tree tree;
    NodeTree(tree);
    std::map<std::string, std::string> before = tree.UserLists();
    DoorOptions o;
    o.args = {"0"};
    o.cwd = tree.ScratchPath("node");
    o.input = "2\r";
    c.console(o);
    ProcessResult r = RunDoorProcess(o);
    EXPECT_EQ(r.exit_code, c.exit_code);
    // The banner is the first thing the door writes: the report is all
    // the caller gets. The console's own line has nowhere to go.
    EXPECT_EQ(r.out, c.report) << Printable(r.out);
    EXPECT_EQ(Untagged(r.err), "");
    EXPECT_EQ(tree.UserLists(), before);
  }
}

}  // namespace
}  // namespace nextlogon::testing
