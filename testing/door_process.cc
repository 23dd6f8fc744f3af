#include "testing/door_process.h"

#include <arpa/inet.h>
#include <dirent.h>
#include <fcntl.h>
#include <ftw.h>
#include <limits.h>
#include <netinet/in.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <limits>
#include <sstream>
#include <stdexcept>

#include "testing/console_lines.h"

namespace nextlogon::testing {
namespace {

constexpr int kPatienceMs = 20000;  // how long a test waits for the door to speak

int RemoveEntry(const char* path, const struct stat*, int, struct FTW*) { return ::remove(path); }

[[noreturn]] void Fail(const std::string& what) {
  throw std::runtime_error(what + ": " + std::strerror(errno));
}

// What fills a stalled pipe: a byte the door never sends on these boards,
// so that it can be told from the door's own output however the two meet.
constexpr char kFiller = '\xff';

// Writes filler into a non-blocking pipe until it takes no more; how many
// bytes went in.
size_t FillToTheBrim(int fd) {
  char filler[4096];
  std::memset(filler, kFiller, sizeof filler);
  size_t filled = 0;
  // Whole pages first, then single bytes into whatever room a page left.
  for (size_t chunk : {sizeof filler, size_t{1}}) {
    for (;;) {
      ssize_t n = write(fd, filler, chunk);
      if (n <= 0) break;
      filled += static_cast<size_t>(n);
    }
    if (errno != EAGAIN) Fail("fill the output pipe");
  }
  return filled;
}

// The program a process runs, "" when it cannot be told (it has ended).
std::string Executable(pid_t pid) {
  char target[PATH_MAX];
  std::string link = "/proc/" + std::to_string(pid) + "/exe";
  ssize_t n = readlink(link.c_str(), target, sizeof target);
  return n > 0 ? std::string(target, static_cast<size_t>(n)) : std::string();
}

struct ProcessState {
  char state = 0;  // 0: no such process
  pid_t parent = -1;
};

ProcessState StateOf(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  ProcessState s;
  if (!std::getline(in, line)) return s;
  // "pid (name) S ppid ...": the name may hold anything, ")" too.
  size_t close = line.rfind(')');
  if (close == std::string::npos) return s;
  std::istringstream rest(line.substr(close + 1));
  long parent = -1;
  rest >> s.state >> parent;
  s.parent = static_cast<pid_t>(parent);
  return s;
}

// A child of `parent` that runs `program`; -1 when none does (yet).
pid_t ChildRunning(pid_t parent, const std::string& program) {
  DIR* proc = opendir("/proc");
  if (proc == nullptr) Fail("opendir /proc");
  pid_t found = -1;
  while (struct dirent* entry = readdir(proc)) {
    char* end = nullptr;
    long pid = std::strtol(entry->d_name, &end, 10);
    if (*end != 0 || pid <= 0) continue;
    if (StateOf(static_cast<pid_t>(pid)).parent == parent &&
        Executable(static_cast<pid_t>(pid)) == program) {
      found = static_cast<pid_t>(pid);
      break;
    }
  }
  closedir(proc);
  return found;
}

// A TCP connection on 127.0.0.1: `ends[0]` the client's, `ends[1]` the
// accepted end, both closed on exec.
void ConnectOnLoopback(int ends[2]) {
  int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof address;
  auto* any = reinterpret_cast<sockaddr*>(&address);
  if (listener < 0 || bind(listener, any, size) != 0 || listen(listener, 1) != 0 ||
      getsockname(listener, any, &size) != 0) {
    Fail("listen on 127.0.0.1");
  }
  ends[0] = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (ends[0] < 0 || connect(ends[0], any, size) != 0) Fail("connect to 127.0.0.1");
  ends[1] = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
  if (ends[1] < 0) Fail("accept");
  close(listener);
}

}  // namespace

ScratchBoard::ScratchBoard() {
  char pattern[] = "/tmp/nextlogon-test-XXXXXX";
  if (mkdtemp(pattern) == nullptr) Fail("mkdtemp");
  dir_ = pattern;
}

ScratchBoard::~ScratchBoard() { nftw(dir_.c_str(), RemoveEntry, 16, FTW_DEPTH | FTW_PHYS); }

void ScratchBoard::Write(const std::string& name, const std::string& bytes) const {
  if (!board::WriteWholeFile(Path(name), bytes)) Fail("write " + Path(name));
}

std::string ScratchBoard::Read(const std::string& name) const {
  std::ifstream in(Path(name), std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

std::string ScratchBoard::StartMenu() const {
  std::string field = Read("USER.LST").substr(825, 9);
  return field.substr(1, static_cast<unsigned char>(field[0]));
}

void ScratchBoard::WriteBoard(const std::vector<board::UserFields>& users,
                              const std::vector<std::pair<std::string, std::string>>& menus,
                              const std::string& system_name, const std::string& sysop_name,
                              const std::string& phone_number) const {
  Write("STATUS.DAT",
        board::StatusRecordBytes({dir_ + "/", system_name, phone_number, sysop_name}));
  Write("USER.LST", board::UserListBytes(users));
  Write("STRTMEN.DAT", board::MenuListText(menus));
}

LiveDoor::LiveDoor(const DoorOptions& options, Link link) : link_(link) {
  // A door that ends before it has read everything must not take the test with it.
  signal(SIGPIPE, SIG_IGN);
  int in_pipe[2] = {-1, -1}, out_pipe[2] = {-1, -1}, err_pipe[2], sockets[2] = {-1, -1};
  int master = -1;
  if (options.console_on_pty) {
    // A screen of its own, not the door's controlling terminal; read and
    // written as the pipe would be.
    err_pipe[0] = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (err_pipe[0] < 0 || grantpt(err_pipe[0]) != 0 || unlockpt(err_pipe[0]) != 0) {
      Fail("openpt console");
    }
    err_pipe[1] = open(ptsname(err_pipe[0]), O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (err_pipe[1] < 0) Fail("console slave");
  } else if (pipe2(err_pipe, O_CLOEXEC) != 0) {
    Fail("pipe");
  }
  if (options.stderr_unread) {
    // Gone before the door starts, so that its very first write fails.
    close(err_pipe[0]);
    err_pipe[0] = -1;
  }
  if (options.stderr_stalled) {
    // Filled through the door's own description, then given back blocking
    // as a log's pipe is: the door's first write finds no room.
    int flags = fcntl(err_pipe[1], F_GETFL);
    if (flags < 0 || fcntl(err_pipe[1], F_SETFL, flags | O_NONBLOCK) != 0) Fail("console flags");
    static const char kFill[4096] = {};
    while (write(err_pipe[1], kFill, sizeof kFill) > 0) {
    }
    if (errno != EAGAIN || fcntl(err_pipe[1], F_SETFL, flags) != 0) Fail("console fill");
    stalled_err_fd_ = err_pipe[0];
    err_pipe[0] = -1;
  }
  if (terminal()) {
    master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) Fail("openpt");
    // Held until the end, so that the terminal keeps its modes and its
    // controlling side never sees "no one there" before the door opens it.
    slave_ = open(ptsname(master), O_RDWR | O_NOCTTY | O_CLOEXEC);
    struct termios t;
    if (slave_ < 0 || tcgetattr(slave_, &t) != 0) Fail("slave");
    if (link == Link::kRawTerminal) {
      cfmakeraw(&t);
    } else {
      t.c_iflag |= ICRNL | IXON;
      t.c_oflag |= OPOST | ONLCR;
      t.c_lflag |= ISIG | ICANON | ECHO | ECHOE | ECHOK | IEXTEN;
    }
    if (tcsetattr(slave_, TCSANOW, &t) != 0 || tcgetattr(master, &modes_before_) != 0) {
      Fail("terminal modes");
    }
    if (options.stall_output && tcflow(slave_, TCOOFF) != 0) Fail("tcflow");
  } else if (link == Link::kSocket) {
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sockets) != 0) Fail("socketpair");
  } else if (link == Link::kTcp) {
    ConnectOnLoopback(sockets);
  } else if (pipe2(in_pipe, O_CLOEXEC) != 0 || pipe2(out_pipe, O_CLOEXEC) != 0) {
    Fail("pipe");
  }
  if (options.output_gone) {
    // Closed here, not once the door runs: the door may have written its
    // whole screen into the pipe before a test could close it.
    if (link != Link::kPipes) Fail("output_gone needs pipes");
    close(out_pipe[0]);
    out_pipe[0] = -1;
  }
  if (options.stall_output && link == Link::kPipes) {
    // Filled to the brim: the door's first write blocks.
    int flags = fcntl(out_pipe[1], F_GETFL);
    if (flags == -1 || fcntl(out_pipe[1], F_SETFL, flags | O_NONBLOCK) != 0) Fail("fcntl");
    filler_left_ = FillToTheBrim(out_pipe[1]);
    if (fcntl(out_pipe[1], F_SETFL, flags) != 0) Fail("fcntl");
  }
  std::string slave_name = terminal() ? ptsname(master) : "";

  std::vector<std::string> argv_storage = options.prefix;
  argv_storage.push_back(NEXTLOGON_BINARY);
  argv_storage.insert(argv_storage.end(), options.args.begin(), options.args.end());
  std::vector<char*> argv, envp;
  for (auto& s : argv_storage) argv.push_back(s.data());
  argv.push_back(nullptr);
  std::vector<std::string> env_storage = options.env;
  for (auto& s : env_storage) envp.push_back(s.data());
  envp.push_back(nullptr);

  pid_ = fork();
  if (pid_ < 0) Fail("fork");
  // Without a prefix the process started is the door; a prefix's is found
  // when it is needed.
  if (pid_ > 0 && options.prefix.empty() && !options.background && !options.foreground_job) {
    door_pid_ = pid_;
  }
  if (pid_ == 0) {
    if (!options.cwd.empty() && chdir(options.cwd.c_str()) != 0) _exit(120);
    if (terminal()) {
      setsid();
      bool controlling = link != Link::kDetachedTerminal;
      int slave = open(slave_name.c_str(), controlling ? O_RDWR : O_RDWR | O_NOCTTY);
      if (slave < 0 || (controlling && ioctl(slave, TIOCSCTTY, 0) != 0)) _exit(121);
      dup2(slave, 0);
      dup2(slave, 1);
      if (slave > 2) close(slave);
    } else if (options.socket_at >= 0) {
      int none = open("/dev/null", O_RDWR);
      if (none < 0) _exit(128);
      dup2(none, 0);
      dup2(none, 1);
      close(none);
    } else if (link == Link::kSocket || link == Link::kTcp) {
      dup2(sockets[1], 0);
      dup2(sockets[1], 1);
    } else {
      dup2(in_pipe[0], 0);
      dup2(out_pipe[1], 1);
    }
    if (!options.stdout_path.empty()) {
      int fd = open(options.stdout_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      if (fd < 0) _exit(122);
      dup2(fd, 1);
      close(fd);
    }
    dup2(err_pipe[1], 2);
    if (!options.stderr_path.empty()) {
      int fd = open(options.stderr_path.c_str(), O_WRONLY);
      if (fd < 0) _exit(123);
      dup2(fd, 2);
      close(fd);
    }
    if (options.console_on_callers_terminal) dup2(0, 2);
    if (options.close_stderr) close(2);
    if (options.background) {
      // This process stays the terminal's foreground, as a shell does, and
      // ends as the door ends.
      pid_t door = fork();
      if (door < 0) _exit(124);
      if (door > 0) {
        int status = 0;
        while (waitpid(door, &status, 0) < 0) {
          if (errno != EINTR) _exit(125);
        }
        _exit(WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status));
      }
      if (setpgid(0, 0) != 0) _exit(126);
    }
    // The door gets the descriptors a board gives it: the standard three,
    // and the socket it names, left open across the exec. Whatever the
    // test's own runner left open is not the door's.
    if (options.socket_at > 2) {
      if (sockets[1] == options.socket_at) {
        if (fcntl(sockets[1], F_SETFD, 0) != 0) _exit(129);
      } else if (dup2(sockets[1], options.socket_at) != options.socket_at) {
        _exit(129);
      }
      close_range(3, static_cast<unsigned>(options.socket_at) - 1, 0);
      close_range(static_cast<unsigned>(options.socket_at) + 1, ~0U, 0);
    } else {
      close_range(3, ~0U, 0);
    }
    if (options.foreground_job) {
      if (!terminal()) _exit(128);
      // This process leads the session, as a shell does; the door is its
      // job, stopped or ended.
      pid_t door = fork();
      if (door < 0) _exit(124);
      if (door > 0) {
        int status = 0;
        for (;;) {
          if (waitpid(door, &status, WUNTRACED) < 0) {
            if (errno == EINTR) continue;
            _exit(125);
          }
          if (!WIFSTOPPED(status)) break;
          // A stopped door waits for ever, its idle limit with it; a shell
          // would say so and keep it, the test needs it to end.
          char line[80];
          int n = std::snprintf(line, sizeof line, "the door was stopped by signal %d\n",
                                WSTOPSIG(status));
          if (n > 0 && write(2, line, static_cast<size_t>(n)) < 0) _exit(129);
          kill(door, SIGKILL);
          while (waitpid(door, nullptr, 0) < 0 && errno == EINTR) {
          }
          _exit(128 + WSTOPSIG(status));
        }
        _exit(WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status));
      }
      // The job's own group, made the foreground before the door starts, so
      // that the door finds the terminal its own. From outside the
      // foreground that asks for SIGTTOU, held back here and let go again:
      // a mask is kept across exec.
      sigset_t ttou;
      sigset_t found;
      sigemptyset(&ttou);
      sigaddset(&ttou, SIGTTOU);
      if (setpgid(0, 0) != 0 || sigprocmask(SIG_BLOCK, &ttou, &found) != 0 ||
          tcsetpgrp(0, getpgrp()) != 0 || sigprocmask(SIG_SETMASK, &found, nullptr) != 0) {
        _exit(126);
      }
    }
    execve(argv[0], argv.data(), envp.data());
    _exit(127);
  }
  close(err_pipe[1]);
  err_fd_ = err_pipe[0];
  if (!options.stderr_path.empty() && err_fd_ >= 0) {
    close(err_fd_);
    err_fd_ = -1;
  }
  if (terminal()) {
    in_fd_ = dup(master);
    out_fd_ = dup(master);
    master_ = master;
  } else if (link == Link::kSocket || link == Link::kTcp) {
    close(sockets[1]);
    in_fd_ = sockets[0];
    out_fd_ = dup(sockets[0]);
  } else {
    close(in_pipe[0]);
    close(out_pipe[1]);
    in_fd_ = in_pipe[1];
    out_fd_ = out_pipe[0];
  }
  if (!options.stdout_path.empty() && !terminal()) {
    close(out_fd_);
    out_fd_ = -1;
  }
}

LiveDoor::~LiveDoor() {
  if (pid_ > 0) {
    // A prefix may leave its child running when it is killed itself.
    if (door_pid_ > 0 && door_pid_ != pid_) kill(door_pid_, SIGKILL);
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  for (int fd : {in_fd_, out_fd_, err_fd_, stalled_err_fd_, master_, slave_}) {
    if (fd >= 0) close(fd);
  }
}

void LiveDoor::Collect() {
  while (ReadSome(0)) {
  }
}

bool LiveDoor::ReadSome(int timeout_ms) {
  struct pollfd fds[2];
  int n = 0;
  int* owners[2];
  if (out_fd_ >= 0) {
    fds[n] = {out_fd_, POLLIN, 0};
    owners[n++] = &out_fd_;
  }
  if (err_fd_ >= 0) {
    fds[n] = {err_fd_, POLLIN, 0};
    owners[n++] = &err_fd_;
  }
  if (n == 0) return false;
  int ready = poll(fds, static_cast<nfds_t>(n), timeout_ms);
  if (ready <= 0) return false;
  for (int i = 0; i < n; ++i) {
    if (fds[i].revents == 0) continue;
    char buffer[4096];
    ssize_t got = read(fds[i].fd, buffer, sizeof buffer);
    if (got > 0 && owners[i] == &out_fd_) {
      for (ssize_t j = 0; j < got; ++j) {
        if (buffer[j] == kFiller && filler_left_ > 0) {
          --filler_left_;
        } else {
          out_ += buffer[j];
        }
      }
    } else if (got > 0) {
      err_.append(buffer, static_cast<size_t>(got));
    } else {
      // The end of a pipe, or EIO on a terminal whose last user has gone.
      close(fds[i].fd);
      if (owners[i] == &out_fd_ && in_fd_ >= 0 && terminal()) {
        close(in_fd_);
        in_fd_ = -1;
      }
      *owners[i] = -1;
    }
  }
  return true;
}

namespace {
bool EndsWith(const std::string& s, const std::string& tail) {
  return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}
}  // namespace

bool LiveDoor::WaitFor(const std::string& text) {
  while (!EndsWith(out_, text)) {
    if (!ReadSome(kPatienceMs)) return false;
  }
  return true;
}

bool LiveDoor::WaitForConsole(const std::string& text) {
  while (err_.find(text) == std::string::npos) {
    if (!ReadSome(kPatienceMs)) return false;
  }
  return true;
}

bool LiveDoor::TerminalInputFlags(unsigned* flags) const {
  struct termios t;
  if (!TerminalModes(&t)) return false;
  *flags = static_cast<unsigned>(t.c_iflag);
  return true;
}

void LiveDoor::Send(const std::string& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = write(in_fd_, bytes.data() + done, bytes.size() - done);
    if (n <= 0) return;  // the door has gone; its end tells the rest
    done += static_cast<size_t>(n);
  }
}

void LiveDoor::CloseInput() {
  if (in_fd_ >= 0 && (link_ == Link::kSocket || link_ == Link::kTcp)) {
    shutdown(in_fd_, SHUT_WR);  // the door's end of the data; its output still comes
  } else if (in_fd_ >= 0 && !terminal()) {
    close(in_fd_);
    in_fd_ = -1;
  }
}

bool LiveDoor::IsAForegroundJob(std::string* why) {
  const pid_t door = DoorPid();
  const pid_t group = getpgid(door);
  const pid_t session = getsid(door);
  const pid_t leader_group = getpgid(pid_);
  const pid_t foreground = master_ >= 0 ? tcgetpgrp(master_) : -1;
  std::ostringstream facts;
  facts << "door " << door << ", its group " << group << ", its session " << session
        << ", the leader " << pid_ << " in group " << leader_group << ", the terminal's foreground "
        << foreground;
  *why = facts.str();
  return group > 0 && session == pid_ && door != session && group != leader_group &&
         foreground == group;
}

bool LiveDoor::TerminalModes(struct termios* modes) const {
  return master_ >= 0 && tcgetattr(master_, modes) == 0;
}

pid_t LiveDoor::DoorPid() {
  if (door_pid_ > 0) return door_pid_;
  static const std::string door = [] {
    char resolved[PATH_MAX];
    if (realpath(NEXTLOGON_BINARY, resolved) == nullptr) Fail("realpath " NEXTLOGON_BINARY);
    return std::string(resolved);
  }();
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kPatienceMs);
  while (std::chrono::steady_clock::now() < deadline) {
    // A prefix that execs the door (setpriv) keeps its process; one that
    // traces it (strace) runs it as its child.
    if (Executable(pid_) == door) {
      door_pid_ = pid_;
    } else {
      door_pid_ = ChildRunning(pid_, door);
    }
    if (door_pid_ > 0) return door_pid_;
    ProcessState started = StateOf(pid_);
    if (started.state == 0 || started.state == 'Z') break;  // ended: nothing left to find
    sched_yield();
  }
  throw std::runtime_error("the door's process was not found under process " +
                           std::to_string(pid_));
}

bool LiveDoor::WaitUntilBlockedIn(const std::vector<long>& syscalls) {
  const std::string path = "/proc/" + std::to_string(DoorPid()) + "/syscall";
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kPatienceMs);
  while (std::chrono::steady_clock::now() < deadline) {
    std::ifstream in(path);
    std::string first;
    if (!(in >> first)) return false;  // the door has ended
    // "running", or the number of the call it is in.
    char* end = nullptr;
    long number = std::strtol(first.c_str(), &end, 10);
    if (*end == 0) {
      for (long s : syscalls) {
        if (s == number) return true;
      }
    }
    sched_yield();
  }
  return false;
}

void LiveDoor::StallOutput() {
  if (terminal()) {
    if (slave_ < 0 || tcflow(slave_, TCOOFF) != 0) Fail("tcflow");
    return;
  }
  if (link_ != Link::kPipes || out_fd_ < 0) Fail("StallOutput: no output pipe");
  // A writer of the door's own pipe, but a file description of the
  // test's: being non-blocking here does not make the door's writes so.
  std::string door_output = "/proc/" + std::to_string(DoorPid()) + "/fd/1";
  int fd = open(door_output.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) Fail("open " + door_output);
  filler_left_ += FillToTheBrim(fd);
  close(fd);
}

bool LiveDoor::WaitUntilInputTaken() {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kPatienceMs);
  while (std::chrono::steady_clock::now() < deadline) {
    int unread = 0;
    if (in_fd_ < 0 || ioctl(in_fd_, FIONREAD, &unread) != 0) return false;
    if (unread == 0) return true;
    sched_yield();
  }
  return false;
}

long LiveDoor::PeakResidentKb() {
  std::ifstream in("/proc/" + std::to_string(DoorPid()) + "/status");
  std::string key;
  while (in >> key) {
    long kb = -1;
    if (key == "VmHWM:" && in >> kb) return kb;
    in.ignore(std::numeric_limits<std::streamsize>::max(), '\n');
  }
  return -1;  // ended, or a zombie, which has no memory left to tell of
}

long MillisecondsUntilEnded(pid_t pid, int timeout_ms) {
  auto start = std::chrono::steady_clock::now();
  int pidfd = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
  if (pidfd < 0) return kCannotWait;
  struct pollfd p = {pidfd, POLLIN, 0};
  int ready = poll(&p, 1, timeout_ms);
  close(pidfd);
  if (ready != 1) return -1;
  return static_cast<long>(std::chrono::duration_cast<std::chrono::milliseconds>(
                               std::chrono::steady_clock::now() - start)
                               .count());
}

long LiveDoor::MillisecondsToExit(int timeout_ms) {
  return MillisecondsToEachExit({this}, timeout_ms)[0];
}

std::vector<long> LiveDoor::MillisecondsToEachExit(const std::vector<LiveDoor*>& doors,
                                                   int timeout_ms) {
  const auto start = std::chrono::steady_clock::now();
  auto since_start = [&] {
    return static_cast<long>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                 std::chrono::steady_clock::now() - start)
                                 .count());
  };
  std::vector<long> took(doors.size(), -1);
  std::vector<int> pidfds(doors.size(), -1);
  for (size_t i = 0; i < doors.size(); ++i) {
    LiveDoor& d = *doors[i];
    pidfds[i] = static_cast<int>(syscall(SYS_pidfd_open, d.DoorPid(), 0));
    // A traced door is its tracer's child: once reaped it has ended.
    if (pidfds[i] < 0 && errno == ESRCH && d.door_pid_ != d.pid_) {
      took[i] = 0;
    } else if (pidfds[i] < 0) {
      Fail("pidfd_open");
    }
  }
  for (;;) {
    std::vector<struct pollfd> waiting;
    std::vector<size_t> whose;
    for (size_t i = 0; i < doors.size(); ++i) {
      if (took[i] < 0 && pidfds[i] >= 0) {
        waiting.push_back({pidfds[i], POLLIN, 0});
        whose.push_back(i);
      }
    }
    if (waiting.empty()) break;
    // Looked at once at least, as a wait of 0 ms asks.
    long left = std::max(timeout_ms - since_start(), 0L);
    int ready = poll(waiting.data(), waiting.size(), static_cast<int>(left));
    if (ready <= 0) break;
    for (size_t k = 0; k < waiting.size(); ++k) {
      if (waiting[k].revents != 0) took[whose[k]] = since_start();
    }
  }
  for (int fd : pidfds) {
    if (fd >= 0) close(fd);
  }
  return took;
}

void LiveDoor::HangUp() {
  // Every handle on the caller's side, so that the door's end sees it go.
  for (int* fd : {&in_fd_, &out_fd_, &master_, &slave_}) {
    if (*fd >= 0) close(*fd);
    *fd = -1;
  }
}

void LiveDoor::Signal(int signal_number) { kill(DoorPid(), signal_number); }

ProcessResult LiveDoor::Finish() {
  CloseInput();
  // The door's terminal ends with the door now.
  if (slave_ >= 0) close(slave_);
  slave_ = -1;
  bool stuck = false;
  while (out_fd_ >= 0 || err_fd_ >= 0) {
    if (!ReadSome(kPatienceMs)) {
      stuck = true;  // a door silent for this long will not end by itself
      break;
    }
  }
  ProcessResult result;
  int status = 0;
  if (stuck) {
    if (door_pid_ > 0 && door_pid_ != pid_) kill(door_pid_, SIGKILL);
    kill(pid_, SIGKILL);
  }
  struct rusage usage;
  std::memset(&usage, 0, sizeof usage);
  wait4(pid_, &status, 0, &usage);
  pid_ = -1;
  result.cpu_ms = (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1000L +
                  (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1000L;
  result.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  result.out = out_;
  result.err = err_;
  return result;
}

DoorOptions CallerOptions(const ScratchBoard& board, const std::vector<std::string>& env_extra) {
  DoorOptions o;
  o.args = {"0"};
  o.cwd = board.dir();
  for (const std::string& setting : env_extra) {
    std::string key = setting.substr(0, setting.find('=') + 1);
    std::erase_if(o.env, [&](const std::string& e) { return e.rfind(key, 0) == 0; });
    o.env.push_back(setting);
  }
  return o;
}

std::vector<std::string> AsOrdinaryUser() {
  if (geteuid() != 0) return {};
  return {"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", "--"};
}

ProcessResult RunDoorProcess(const DoorOptions& options) {
  LiveDoor door(options, false);
  door.Send(options.input);
  return door.Finish();
}

std::string WhyStraceCannot(const std::vector<std::string>& prefix) {
  if (access(kStrace, X_OK) != 0) {
    return std::string(kStrace) + " is missing (tools/install-deps test installs it)";
  }
  DoorOptions o;
  o.args = {"--version"};
  o.prefix = prefix;
  ProcessResult r = RunDoorProcess(o);
  if (r.exit_code == 0 && r.out.rfind("nextlogon ", 0) == 0) return "";
  return "strace cannot trace the door here (ptrace not permitted?): exit " +
         std::to_string(r.exit_code) + ", " + Untagged(r.err);
}

}  // namespace nextlogon::testing
