// What a sysop reads holds: the usage text names every option and setting
// the man page does, the guide's table of which bytes end a reply on each
// kind of link is what the built door does on that link, and
// tools/try-sample tells a port that is taken before it writes anything.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "testing/console_lines.h"
#include "testing/door_process.h"
#include "testing/printable.h"
#include "testing/source_text.h"

namespace nextlogon::testing {
namespace {

// The text of a man page section, from its .SH line to the next.
std::string ManSection(const std::string& page, const std::string& name) {
  size_t start = page.find("\n.SH " + name + "\n");
  if (start == std::string::npos) return "";
  size_t end = page.find("\n.SH ", start + 1);
  return page.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

std::set<std::string> Matches(const std::string& text, const std::regex& pattern) {
  std::set<std::string> found;
  for (auto it = std::sregex_iterator(text.begin(), text.end(), pattern);
       it != std::sregex_iterator(); ++it) {
    found.insert((*it)[1]);
  }
  return found;
}

TEST(DocsText, TheUsageTextNamesEveryOptionAndSettingOfTheManPage) {
  const std::string page = ReadSource("docs/nextlogon.1.in");
  const std::string usage = ReadSource("src/door/usage.txt");
  const std::string synopsis = ManSection(page, "SYNOPSIS");
  const std::string environment = ManSection(page, "ENVIRONMENT");
  ASSERT_FALSE(synopsis.empty());
  ASSERT_FALSE(environment.empty());

  // Options as troff writes them ("\-\-check"), and as the usage text lists
  // them, each at the start of its own line of explanation.
  std::set<std::string> options = Matches(synopsis, std::regex(R"(\\-\\-([a-z]+))"));
  EXPECT_EQ(options, (std::set<std::string>{"check", "help", "version"}));
  for (const std::string& option : options) {
    EXPECT_NE(usage.find("\n  --" + option + " "), std::string::npos)
        << "--" << option << " is in the man page's synopsis, not explained by --help";
  }
  // Every setting a sysop may give, but those the page says are for tests.
  std::set<std::string> settings;
  std::set<std::string> for_tests;
  std::regex entry(R"(\n\.TP\n\.B (NEXTLOGON_[A-Z_]+)\n([^\n]*))");
  for (auto it = std::sregex_iterator(environment.begin(), environment.end(), entry);
       it != std::sregex_iterator(); ++it) {
    const std::string name = (*it)[1];
    const std::string first_line = (*it)[2];
    (first_line.starts_with("For tests only") ? for_tests : settings).insert(name);
  }
  EXPECT_TRUE(settings.contains("NEXTLOGON_SOCKET"));
  EXPECT_TRUE(for_tests.contains("NEXTLOGON_PAUSE_MS"));
  std::set<std::string> in_usage = Matches(usage, std::regex(R"(\n  (NEXTLOGON_[A-Z_]+) )"));
  EXPECT_EQ(in_usage, settings);
}

// The bytes a header cell of the guide's table names: "`2` CR LF".
std::string CellBytes(const std::string& header) {
  std::string bytes;
  std::istringstream words(header);
  std::string word;
  while (words >> word) {
    if (word == "CR") {
      bytes += '\r';
    } else if (word == "LF") {
      bytes += '\n';
    } else if (word == "NUL") {
      bytes += '\0';
    } else {
      std::erase(word, '`');
      bytes += word;
    }
  }
  return bytes;
}

struct LinkRow {
  const char* starts;  // how the guide's row begins
  Link link;
  std::vector<std::string> env;
};

// Each kind of link the table names, as the tests connect it: telnet on a
// socket pair, with the setting that says the link is one.
const LinkRow kLinks[] = {
    {"pseudo-terminal", Link::kTerminal, {}},
    {"pipe", Link::kPipes, {}},
    {"socket pair", Link::kSocket, {}},
    {"telnet", Link::kSocket, {"NEXTLOGON_TELNET=1"}},
};

TEST(EnterOnEachLink, TheSysopsTableIsWhatTheDoorDoes) {
  std::istringstream guide(ReadSource("docs/sysop.md"));
  std::string line;
  std::vector<std::string> header;
  std::vector<std::vector<std::string>> rows;
  while (std::getline(guide, line)) {
    if (line.starts_with("| The caller's link |")) {
      header = Cells(line);
    } else if (!header.empty() && line.starts_with("| ") && !line.starts_with("|---")) {
      rows.push_back(Cells(line));
    } else if (!header.empty() && !line.starts_with("|")) {
      break;
    }
  }
  ASSERT_GE(header.size(), 3u) << "no table of Enter on each link in docs/sysop.md";
  std::set<std::string> seen;
  for (const auto& row : rows) {
    const LinkRow* kind = nullptr;
    for (const LinkRow& k : kLinks) {
      if (row[0].starts_with(k.starts)) kind = &k;
    }
    ASSERT_NE(kind, nullptr) << "a link the tests do not know: " << row[0];
    seen.insert(kind->starts);
    ASSERT_EQ(row.size(), header.size()) << row[0];
    // The columns that name bytes, up to the one that tells who echoes.
    for (size_t column = 1; column < header.size() && header[column].starts_with("`"); ++column) {
      const std::string sent = CellBytes(header[column]);
      const std::string& told = row[column];
      const std::string where = row[0] + ", " + Printable(sent) + ": " + told;
      ASSERT_TRUE(told == "Enter" || told == "no Enter") << where;
      ScratchBoard board;
      board.WriteBoard({{"JOHN SMITH", "MAIN"}}, {{"Main menu", "MAIN"}, {"Files", "FILES"}});
      LiveDoor door(CallerOptions(board, kind->env), kind->link);
      ASSERT_TRUE(door.WaitFor("Enter Selection (1 to 2), John Smith : ")) << where;
      door.Send(sent);
      door.CloseInput();
      ProcessResult r = door.Finish();
      if (told == "Enter") {
        EXPECT_EQ(r.exit_code, 0) << where << "\n" << Untagged(r.err);
        EXPECT_EQ(board.StartMenu(), "FILES") << where;
      } else {
        EXPECT_EQ(r.exit_code, 255) << where << "\n" << Untagged(r.err);
        EXPECT_NE(Untagged(r.err).find("the caller hung up"), std::string::npos) << where;
        EXPECT_EQ(board.StartMenu(), "MAIN") << where;
      }
    }
  }
  for (const LinkRow& k : kLinks) EXPECT_TRUE(seen.contains(k.starts)) << k.starts;
}

// tools/try-sample --telnet on PORT, from the source tree: its exit code
// and all it said. An alarm, which the exec keeps, ends a run that would
// serve for ever.
struct ScriptRun {
  int exit_code = -1;
  std::string said;
};

ScriptRun TrySampleOn(int port) {
  int out[2];
  if (pipe(out) != 0) return {};
  pid_t pid = fork();
  if (pid == 0) {
    dup2(out[1], 1);
    dup2(out[1], 2);
    close(out[0]);
    close(out[1]);
    if (chdir(NEXTLOGON_SOURCE_DIR) != 0) _exit(126);
    alarm(120);
    const std::string port_word = std::to_string(port);
    execl("/bin/bash", "bash", "tools/try-sample", "--telnet", port_word.c_str(),
          static_cast<char*>(nullptr));
    _exit(127);
  }
  close(out[1]);
  ScriptRun run;
  char buffer[4096];
  ssize_t n;
  while ((n = read(out[0], buffer, sizeof buffer)) > 0) {
    run.said.append(buffer, static_cast<size_t>(n));
  }
  close(out[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  run.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return run;
}

TEST(TrySample, APortTakenIsToldBeforeAnythingIsBuiltOrWritten) {
  const struct {
    const char* address;  // where the server already there listens
  } cases[] = {{"127.0.0.1"}, {"0.0.0.0"}};
  for (const auto& c : cases) {
    int listener = socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(listener, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = 0;
    ASSERT_EQ(inet_pton(AF_INET, c.address, &address.sin_addr), 1);
    ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(listen(listener, 1), 0);
    socklen_t size = sizeof address;
    ASSERT_EQ(getsockname(listener, reinterpret_cast<sockaddr*>(&address), &size), 0);
    const int port = ntohs(address.sin_port);
    const std::string board =
        std::string(NEXTLOGON_SOURCE_DIR) + "/build-sample/telnet-" + std::to_string(port);

    ScriptRun run = TrySampleOn(port);
    close(listener);
    EXPECT_EQ(run.exit_code, 1) << c.address << ": " << run.said;
    EXPECT_NE(run.said.find("port " + std::to_string(port) + " is taken"), std::string::npos)
        << c.address << ": " << run.said;
    EXPECT_EQ(run.said.find("Serving"), std::string::npos) << c.address << ": " << run.said;
    struct stat info;
    EXPECT_NE(stat(board.c_str(), &info), 0) << c.address << ": " << board << " was written";
  }
}

}  // namespace
}  // namespace nextlogon::testing
