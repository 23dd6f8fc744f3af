/*
 * Stands in for the operating system while the door runs inside a test. RunDoorOn installs a
 * FakeHost and starts the door; the door's file, stream, pause and console calls then go through
 * Record, which numbers them, logs them and may return an injected break or failure before the
 * call does its work. What gets past Record acts on the files map and on the input, output and
 * console strings, which the test inspects afterwards. Exit and a kill both leave the door by
 * throwing ProcessExit, which RunDoorOn catches and turns into the exit code.
 */
#include "fake_host.h"

#include <algorithm>
#include <cstring>

#include "host/ascii.h"
#include "host/path_rules.h"

namespace nextlogon::testing {
namespace {}  // namespace

const char* OpName(Op op) {
  switch (op) {
    case Op::kOpenStandard:
      return "OpenStandard";
    case Op::kOpen:
      return "Open";
    case Op::kRead:
      return "Read";
    case Op::kWrite:
      return "Write";
    case Op::kSync:
      return "Sync";
    case Op::kClose:
      return "Close";
    case Op::kLookup:
      return "Lookup";
    case Op::kCurrentDirectory:
      return "CurrentDirectory";
    case Op::kFullName:
      return "FullName";
    case Op::kPause:
      return "Pause";
    case Op::kConsole:
      return "Console";
    case Op::kFileSize:
      return "FileSize";
    case Op::kCanOpen:
      return "CanOpen";
  }
  return "?";
}

std::string Call::ToString() const { return std::string(OpName(op)) + "(" + target + ")"; }

// The three standard handles exist from the start, and only input is not writable. Opened files
// are numbered from 10, so they cannot collide with these.
FakeHost::FakeHost() {
  handles_[0] = Handle{"stdin"};
  handles_[1] = Handle{"stdout", 0, true};
  handles_[2] = Handle{"console", 0, true};
}

void FakeHost::AddFile(const std::string& path, const std::string& bytes) {
  files[path] = FakeFile{bytes, false};
}

void FakeHost::AddDirectory(const std::string& path) { files[path] = FakeFile{"", true}; }

// The current directory must begin with a capital drive letter and a colon, since Absolute
// compares its first character with a capital letter and takes its first two as the drive.
void FakeHost::UseDriveLetters(const std::string& current) {
  cwd = current;
  drive_letters_ = true;
}

// Gives the key under which a name is looked up in files; "." and ".." are not resolved. With
// C:\BOARD current, USER.LST becomes C:\BOARD\USER.LST, \X becomes C:\X, c:X becomes C:\BOARD\X,
// and D:X becomes D:\X when no directory is listed for D.
std::string FakeHost::Absolute(const std::string& path) const {
  if (!drive_letters_) return !path.empty() && path[0] == '/' ? path : cwd + "/" + path;
  std::string p = path;
  for (char& c : p) c = c == '/' ? '\\' : c;
  bool drive = p.size() >= 2 && p[1] == ':';
  if (drive && p.size() > 2 && p[2] == '\\') return p;
  if (drive) {
    char letter = p[0] >= 'a' && p[0] <= 'z' ? static_cast<char>(p[0] - 32) : p[0];
    auto d = drive_directories.find(letter);
    std::string base = letter == cwd[0]               ? cwd
                       : d != drive_directories.end() ? d->second
                                                      : std::string(1, letter) + ":";
    return base + "\\" + p.substr(2);
  }
  if (!p.empty() && p[0] == '\\') return cwd.substr(0, 2) + p;
  return cwd + "\\" + p;
}

// The order of the checks matters: a kill comes before the call is logged, then a break, then a
// failure. The index is the number of calls logged so far, so break_at = 3 means the fourth. A
// break reported at the fault's own index wins, and that fault then does not fire, as the index
// passes only once.
std::optional<HostResult> FakeHost::Record(Op op, const std::string& target, Before* before) {
  size_t index = calls.size();
  if (kill_at && *kill_at == index) {
    for (auto& [name, file] : files) {
      // The saved copy holds the bytes from before the first write since the last sync, so putting
      // it back drops everything not synced.
      if (file.synced) file.bytes = *file.synced;
      file.synced.reset();
    }
    throw ProcessExit{kKilledExitCode};
  }
  calls.push_back(Call{op, target, output.size(), console.size()});
  if (break_at && *break_at == index) break_waiting_ = true;
  // As the contract says: a pending break is reported by any call but
  // Close, and one that came while held by the letting go.
  if (break_waiting_ && !breaks_held_ && op != Op::kClose) {
    // A break is reported once. Close leaves it waiting, so the next other call gets it.
    break_waiting_ = false;
    if (before != nullptr) before->written = break_written;
    return BreakResult();
  }
  bool fails = fault && fault->call_index == index;
  // From here on the fault is matched by kind and target, not by index, so writes to one file can
  // keep failing while other files still work.
  if (fails && fault->persistent) persisting_ = calls.back();
  fails |= persisting_ && persisting_->op == op && persisting_->target == target;
  if (fails) {
    if (fault->short_read && before != nullptr) {
      before->short_read = true;
      return std::nullopt;
    }
    if (before != nullptr) before->written = fault->written;
    // As the platform does: on the caller's streams a connection that has
    // gone is a hang-up.
    bool caller_stream =
        (op == Op::kRead || op == Op::kWrite) && (target == "stdin" || target == "stdout");
    // Only the caller's two streams can hang up; the same fault on a file or the console is an
    // ordinary error.
    if (caller_stream && fault->connection_gone) {
      return HostStop(Stop::kHangUp, fault->reason);
    }
    return HostError(fault->number, fault->reason);
  }
  return std::nullopt;
}

HostResult FakeHost::OpenStandard(StandardStream which, StreamInfo* info) {
  int fd = which == StandardStream::kInput ? 0 : which == StandardStream::kOutput ? 1 : 2;
  if (auto r = Record(Op::kOpenStandard, handles_[fd].target)) return *r;
  info->handle = fd;
  info->character_device = fd == 1 ? output_character_device : fd == 2 && console_terminal;
  info->terminal = fd == 2 && console_terminal;
  return HostOk();
}

HostResult FakeHost::Open(const char* path, Access access, int* handle) {
  std::string abs = Absolute(path);
  auto injected = Record(Op::kOpen, abs);
  // Record has just logged this call, so the last entry is this Open. It is marked before the
  // injected outcome is returned, so that a failed Open shows its access too.
  calls.back().for_writing = access == Access::kReadWrite;
  if (injected) return *injected;
  if (auto refused = Refusal(abs, access)) return *refused;
  *handle = next_handle_++;
  // The handle keeps the name, not the bytes, so reads see whatever files holds by then, including
  // changes a test makes in between.
  handles_[*handle] = Handle{abs, 0, access == Access::kReadWrite};
  return HostOk();
}

// Open and CanOpen both ask here, so they cannot disagree. A directory is refused even for
// reading, and a missing file is never created.
std::optional<HostResult> FakeHost::Refusal(const std::string& abs, Access access) const {
  auto it = files.find(abs);
  if (it == files.end()) return HostError(2, "No such file or directory");
  if (it->second.directory) return HostError(5, "Is a directory");
  if (it->second.read_only && access == Access::kReadWrite) {
    return HostError(5, "Permission denied");
  }
  return std::nullopt;
}

HostResult FakeHost::FileSize(const char* path, uint64_t* size) {
  std::string abs = Absolute(path);
  if (auto r = Record(Op::kFileSize, abs)) return *r;
  auto it = files.find(abs);
  if (it == files.end()) return HostError(2, "No such file or directory");
  *size = it->second.bytes.size();
  return HostOk();
}

HostResult FakeHost::CanOpen(const char* path, Access access) {
  std::string abs = Absolute(path);
  if (auto r = Record(Op::kCanOpen, abs)) return *r;
  if (auto refused = Refusal(abs, access)) return *refused;
  return HostOk();
}

// Handle 0 reads on through input and ignores the position; a file is read at the given position
// or, for kStreamPosition, where its handle stands. Reading at or past the end succeeds with no
// bytes, and 4 bytes asked for at position 8 of a 10-byte file give 2.
HostResult FakeHost::Read(int handle, uint64_t position, void* buffer, size_t size, size_t* done) {
  *done = 0;
  auto h = handles_.find(handle);
  Before before;
  if (auto r = Record(Op::kRead, h == handles_.end() ? "?" : h->second.target, &before)) {
    return *r;
  }
  if (h == handles_.end()) return HostError(103, "Bad file descriptor");
  if (before.short_read) return HostOk();
  // The hook runs before the input is measured, so text it adds is seen by this same read.
  if (handle == 0 && before_input_read) before_input_read();
  const std::string* source = &input;
  uint64_t at = input_position_;
  if (handle != 0) {
    FakeFile& f = files.at(h->second.target);
    if (f.directory) return HostError(5, "Is a directory");
    source = &f.bytes;
    at = position == kStreamPosition ? h->second.position : position;
  }
  if (handle == 0 && input_idles && at >= source->size()) {
    return HostStop(Stop::kIdle, "no reply in time");
  }
  if (at < source->size()) {
    *done = std::min<size_t>(size, source->size() - at);
    std::memcpy(buffer, source->data() + at, *done);
  }
  if (handle == 0) {
    input_position_ += *done;
  } else if (position == kStreamPosition) {
    h->second.position += *done;
  }
  return HostOk();
}

bool FakeHost::Put(Handle& h, int handle, uint64_t position, const char* bytes, size_t size) {
  if (!h.writable) return false;
  if (handle == 1) {
    output.append(bytes, size);
  } else if (handle == 2) {
    console.append(bytes, size);
  } else {
    FakeFile& file = files.at(h.target);
    // Only the first write after a sync saves a copy. Saving again on later writes would let a
    // kill keep bytes that were never synced.
    if (!file.synced) file.synced = file.bytes;
    std::string& f = file.bytes;
    uint64_t at = position == kStreamPosition ? h.position : position;
    // A write beyond the end fills the gap with zero bytes: 2 bytes at position 5 of a 3-byte file
    // make it 7 long, with bytes 3 and 4 zero.
    if (f.size() < at + size) f.resize(at + size, '\0');
    f.replace(at, size, bytes, size);
    if (position == kStreamPosition) h.position += size;
  }
  return true;
}

HostResult FakeHost::Write(int handle, uint64_t position, const void* buffer, size_t size,
                           size_t* done) {
  *done = 0;
  auto h = handles_.find(handle);
  Before before;
  const char* bytes = static_cast<const char*>(buffer);
  if (auto r = Record(Op::kWrite, h == handles_.end() ? "?" : h->second.target, &before)) {
    // What a write cut short had already delivered stays delivered.
    size_t part = std::min(before.written, size);
    // A failing write can still deliver its first bytes. With written = 3 and a size of 10, three
    // bytes arrive, done is 3, and the failure is returned all the same.
    if (part > 0 && h != handles_.end() && Put(h->second, handle, position, bytes, part)) {
      *done = part;
    }
    return *r;
  }
  if (h == handles_.end() || !Put(h->second, handle, position, bytes, size)) {
    return HostError(103, "Bad file descriptor");
  }
  *done = size;
  return HostOk();
}

HostResult FakeHost::Sync(int handle) {
  auto h = handles_.find(handle);
  if (auto r = Record(Op::kSync, h == handles_.end() ? "?" : h->second.target)) return *r;
  if (h == handles_.end()) return HostError(103, "Bad file descriptor");
  auto f = files.find(h->second.target);
  // Dropping the saved copy makes the present bytes the ones a kill leaves. An injected failure
  // returns earlier, so a failed sync protects nothing.
  if (f != files.end()) f->second.synced.reset();
  return HostOk();
}

HostResult FakeHost::Close(int handle) {
  auto h = handles_.find(handle);
  if (auto r = Record(Op::kClose, h == handles_.end() ? "?" : h->second.target)) return *r;
  if (h == handles_.end()) return HostError(103, "Bad file descriptor");
  // Closing does not sync: bytes written and not synced are still lost to a later kill. After an
  // injected failure the handle stays open.
  handles_.erase(h);
  return HostOk();
}

// An exact regular file wins; otherwise the directory is searched for the same name in other case.
// With /board current, status.dat finds STATUS.DAT and that spelling is handed back. A missing
// name is no error: it returns unchanged with kMissing.
HostResult FakeHost::Lookup(const char* path, EntryKind* kind, char* actual, size_t capacity) {
  const char separator = drive_letters_ ? '\\' : '/';
  *kind = EntryKind::kMissing;
  std::string original = path;
  if (auto r = Record(Op::kLookup, original)) return *r;
  std::string abs = Absolute(original);
  std::string found = original;
  auto it = files.find(abs);
  if (it == files.end() || !it->second.regular()) {
    size_t slash = abs.rfind(separator);
    std::string dir = abs.substr(0, slash + 1);
    std::string base = abs.substr(slash + 1);
    for (auto& [name, file] : files) {  // std::map: byte order
      if (name.compare(0, dir.size(), dir) != 0 || !file.regular()) continue;
      std::string entry = name.substr(dir.size());
      // An entry with a separator left in it lies in a subdirectory and does not count.
      if (entry.find(separator) == std::string::npos && SameAsciiLetters(entry, base)) {
        // The caller's own directory part is kept and only the last part is replaced. The colon
        // counts as an end too, so D:x keeps its D: prefix.
        size_t keep = original.find_last_of(drive_letters_ ? "\\/:" : "/");
        found = (keep == std::string::npos ? "" : original.substr(0, keep + 1)) + entry;
        it = files.find(name);
        break;
      }
    }
  }
  // The capacity includes the closing zero, so a name of 12 characters needs 13.
  if (found.size() >= capacity) return HostError(3, "File name too long");
  std::memcpy(actual, found.c_str(), found.size() + 1);
  if (it != files.end()) *kind = it->second.directory ? EntryKind::kDirectory : EntryKind::kFile;
  return HostOk();
}

HostResult FakeHost::CurrentDirectory(char* out, size_t capacity) {
  if (auto r = Record(Op::kCurrentDirectory, "cwd")) return *r;
  if (cwd.size() >= capacity) return HostError(3, "File name too long");
  std::memcpy(out, cwd.c_str(), cwd.size() + 1);
  return HostOk();
}

HostResult FakeHost::FullName(const char* path, char* out, size_t capacity) {
  if (auto r = Record(Op::kFullName, path)) return *r;
  static HostPath full;
  if (!TextualFullName(NameStyle(), path, cwd, *this, &full) || full.size >= capacity) {
    return HostError(3, "File name too long");
  }
  std::memcpy(out, full.text, full.size + 1);
  return HostOk();
}

// This is not logged, so it never shifts the index of a call and cannot be made to fail by a
// fault. The root carries its backslash here, while Absolute adds its own.
HostResult FakeHost::DriveDirectory(char letter, char* out, size_t capacity) {
  auto d = drive_directories.find(letter);
  std::string dir = d != drive_directories.end() ? d->second : std::string(1, letter) + ":\\";
  if (dir.size() >= capacity) return HostError(3, "File name too long");
  std::memcpy(out, dir.c_str(), dir.size() + 1);
  return HostOk();
}

HostResult FakeHost::ConsoleText(const std::string& text) {
  if (auto r = Record(Op::kConsole, "console")) return *r;
  console += text;
  return HostOk();
}

// The table swaps the bits for blue and red, which ANSI numbers the other way round: 1 becomes 4
// and 4 becomes 1. Bit 3 selects the bright range, so 10 gives 92 and 4 gives 31.
HostResult FakeHost::SetConsoleColour(uint8_t colour) {
  static const char kAnsiOrder[] = "04261537";
  return ConsoleText(std::string("\x1b[") + (colour & 8 ? '9' : '3') + kAnsiOrder[colour & 7] +
                     "m");
}

HostResult FakeHost::ClearConsole() { return ConsoleText("\x1b[2J\x1b[H"); }

HostResult FakeHost::RestoreConsoleColours() { return ConsoleText("\x1b[39m"); }

HostResult FakeHost::Pause(unsigned milliseconds) {
  if (auto r = Record(Op::kPause, "console")) return *r;
  // No time passes; the length is only noted. A pause that a break or fault ends in Record is not
  // listed.
  pauses.push_back(milliseconds);
  return HostOk();
}

void FakeHost::Exit(int code) { throw ProcessExit{code}; }

HostResult FakeHost::BreakResult() const {
  switch (break_cause) {
    case BreakCause::kKeyboard:
      break;
    case BreakCause::kHangUpSignal:
      return HostStop(Stop::kBreak, "SIGHUP", break_cause);
    case BreakCause::kTerminate:
      return HostStop(Stop::kBreak, "SIGTERM", break_cause);
    case BreakCause::kQuit:
      return HostStop(Stop::kBreak, "SIGQUIT", break_cause);
  }
  return HostStop(Stop::kBreak, "SIGINT", break_cause);
}

HostResult FakeHost::HoldBreaks(bool hold) {
  // Letting go reports a break that came while held, and uses it up, so the next call does not
  // report it again.
  breaks_held_ = hold;
  if (hold || !break_waiting_) return HostOk();
  break_waiting_ = false;
  return BreakResult();
}

// Nothing in the host is cleared first, so a second run on the same one adds to its output and
// goes on counting calls from where the first stopped.
RunOutcome RunDoorOn(FakeHost& host, const std::vector<std::string>& words,
                     const std::vector<std::string>& environment) {
  std::vector<std::string> storage = {"nextlogon"};
  storage.insert(storage.end(), words.begin(), words.end());
  std::vector<char*> argv;
  // Pointers are taken only once all the words are stored, since a growing vector would move the
  // strings. The closing null is not part of the count passed on.
  for (auto& s : storage) argv.push_back(s.data());
  argv.push_back(nullptr);
  std::vector<std::string> env_storage = environment;
  std::vector<char*> envp;
  for (auto& s : env_storage) envp.push_back(s.data());
  envp.push_back(nullptr);

  SetHost(&host);
  host.environment = envp.data();
  // The door's state outlives a run within one process, so it is reset before each.
  ResetDoorState();
  // This stays -1 if the door returns without calling Exit.
  int code = -1;
  try {
    RunDoor(CommandLine{static_cast<int>(storage.size()), argv.data()});
  } catch (const ProcessExit& e) {
    code = e.code;
  }
  // The environment array is local and ends with this function, so the host must not keep pointing
  // at it.
  host.environment = nullptr;
  return RunOutcome{code, host.output, host.console};
}

}  // namespace nextlogon::testing
