/*
 * Plays a whole platform in memory: files are map entries, the standard streams are strings and
 * time is a counter. Calls on files, streams and the console log themselves before they act, so a
 * log entry shows how much output had gone out before the call. Paths become map keys through
 * Absolute, and open handles carry such a key with a position of their own. Waits that cannot end
 * go through WaitOut, which moves the clock and records the first stop in leaving_; from then on
 * reads, writes and pauses no longer wait.
 */
#include "testing/memory_host.h"

#include <algorithm>
#include <cstring>

#include "host/ascii.h"
#include "host/errors.h"
#include "host/path_rules.h"

namespace nextlogon::testing {

// The standard streams' handles are their places among the three.
MemoryHost::MemoryHost() {
  // Input stays not writable, so Put refuses a write to it. Files get handles from 10 upwards,
  // clear of these three.
  handles_[0] = Handle{StreamName(StandardStream::kInput)};
  handles_[1] = Handle{StreamName(StandardStream::kOutput), 0, true};
  handles_[2] = Handle{StreamName(StandardStream::kConsole), 0, true};
}

// Replaces an entry of the same name whole, its read-only mark and unsynced state included. The
// bytes given count as synced, so a kill before any write keeps them.
void MemoryHost::AddFile(const std::string& path, const std::string& bytes) {
  files[path] = MemoryFile{bytes, false};
}

void MemoryHost::AddDirectory(const std::string& path) { files[path] = MemoryFile{"", true}; }

void MemoryHost::UseDriveLetters(const std::string& current) {
  cwd = current;
  drive_letters_ = true;
}

// A file has a synced copy only if it was written since its last sync. One synced as "abc" and
// then overwritten with "abX" goes back to "abc"; the others keep their bytes.
void MemoryHost::KeepOnlySynced() {
  for (auto& [name, file] : files) {
    if (file.synced) file.bytes = *file.synced;
    file.synced.reset();
  }
}

// Builds the key under which files is searched; "." and ".." are not resolved. With "C:\BOARD"
// current, "USER.LST" becomes "C:\BOARD\USER.LST" and "\TMP" becomes "C:\TMP".
std::string MemoryHost::Absolute(const std::string& path) const {
  if (!drive_letters_) return !path.empty() && path[0] == '/' ? path : cwd + "/" + path;
  std::string p = path;
  for (char& c : p) c = c == '/' ? '\\' : c;
  bool drive = p.size() >= 2 && p[1] == ':';
  if (drive && p.size() > 2 && p[2] == '\\') return p;
  if (drive) {
    // A name such as "d:X" is relative to that drive's own directory. With none listed the base is
    // "D:", which gives "D:\X". The letter is raised to upper case to match cwd and the keys of
    // drive_directories.
    char letter = UpperAscii(p[0]);
    auto d = drive_directories.find(letter);
    std::string base = letter == cwd[0]               ? cwd
                       : d != drive_directories.end() ? d->second
                                                      : std::string(1, letter) + ":";
    return base + "\\" + p.substr(2);
  }
  if (!p.empty() && p[0] == '\\') return cwd.substr(0, 2) + p;
  return cwd + "\\" + p;
}

// Open and FileSize are logged by absolute path, Lookup and FullName by the name as asked. For a
// handle the name comes from handles_, so Close has to log before it erases the entry.
void MemoryHost::Log(Op op, const CallOn& on) {
  std::string target;
  switch (op) {
    case Op::kOpenStandard:
      target = handles_[static_cast<int>(on.stream)].target;
      break;
    case Op::kOpen:
    case Op::kFileSize:
      target = Absolute(on.path);
      break;
    case Op::kLookup:
    case Op::kFullName:
      target = on.path;
      break;
    case Op::kRead:
    case Op::kWrite:
    case Op::kSync:
    case Op::kClose: {
      auto h = handles_.find(on.handle);
      target = h == handles_.end() ? "?" : h->second.target;
      break;
    }
    case Op::kCurrentDirectory:
      target = "cwd";
      break;
    case Op::kPause:
    case Op::kConsole:
      target = "console";
      break;
  }
  bool for_writing = op == Op::kOpen && on.access == Access::kReadWrite;
  // The two sizes place the call among the bytes sent so far, so a test can tell whether some text
  // went out before or after it.
  calls.push_back(Call{op, target, output.size(), console.size(), for_writing});
}

HostResult MemoryHost::CheckCallerSocket(uint64_t number) {
  if (std::find(sockets.begin(), sockets.end(), number) != sockets.end()) return HostOk();
  return HostError(kInvalidHandle, "not a socket");
}

// Only the number is recorded, and only when the check accepts it; reads and writes keep using the
// strings.
HostResult MemoryHost::UseCallerSocket(uint64_t number) {
  HostResult r = CheckCallerSocket(number);
  if (r.ok()) socket_taken = number;
  return r;
}

// The limit is counted from the present clock: 3000 ms asked at 5000 gives a deadline of 8000.
void MemoryHost::SetCallDeadline(uint64_t milliseconds) {
  deadline_ms =
      milliseconds == kNoCallDeadline ? -1 : clock_ms + static_cast<int64_t>(milliseconds);
}

// A later stop is still returned to its caller but does not replace the first, which is the one
// that later reads and writes repeat.
HostResult MemoryHost::Leave(const HostResult& stop) {
  if (!leaving_) leaving_ = stop;
  return stop;
}

HostResult MemoryHost::WaitOut() {
  // Widened before multiplying, as a limit above 4294967 seconds would wrap in 32 bits.
  const int64_t idle_end = clock_ms + int64_t{idle_limit} * 1000;
  // An idle limit of 0 leaves only the deadline, and a tie goes to the deadline. At clock 10000
  // with a limit of 60 seconds, a deadline of 40000 stops there, while one of 90000 gives the idle
  // stop at 70000.
  if (deadline_ms >= 0 && (idle_limit == 0 || deadline_ms <= idle_end)) {
    // A deadline already behind the clock must not turn it back.
    clock_ms = std::max(clock_ms, deadline_ms);
    return Leave(HostStop(Stop::kDeadline, "the call's time is up"));
  }
  clock_ms = idle_end;
  return Leave(HostStop(Stop::kIdle, "no reply in time"));
}

// Only remembered for breaks_held(); no break arises here, so letting go has none to report.
HostResult MemoryHost::HoldBreaks(bool hold) {
  breaks_held_ = hold;
  return HostOk();
}

HostResult MemoryHost::OpenStandard(StandardStream which, StreamInfo* info) {
  Log(Op::kOpenStandard, CallOn::Stream(which));
  int fd = static_cast<int>(which);
  info->handle = fd;
  // Input is reported as neither a device nor a terminal, whatever caller_terminal says.
  info->character_device = fd == 1 ? output_character_device : fd == 2 && console_terminal;
  info->terminal = fd == 2 && console_terminal;
  return HostOk();
}

// Opens only what is already in files and never creates an entry. A refused open uses up no handle
// number.
HostResult MemoryHost::Open(const char* path, Access access, int* handle) {
  Log(Op::kOpen, CallOn::Path(path, access));
  std::string abs = Absolute(path);
  if (auto refused = Refusal(abs, access)) return *refused;
  *handle = next_handle_++;
  handles_[*handle] = Handle{abs, 0, access == Access::kReadWrite};
  return HostOk();
}

std::optional<HostResult> MemoryHost::Refusal(const std::string& abs, Access access) const {
  auto it = files.find(abs);
  if (it == files.end()) return HostError(kFileNotFound, "No such file or directory");
  if (it->second.directory) return HostError(kAccessDenied, "Is a directory");
  // A read-only file still opens for reading; only the read and write access is turned down.
  if (it->second.read_only && access == Access::kReadWrite) {
    return HostError(kAccessDenied, "Permission denied");
  }
  return std::nullopt;
}

HostResult MemoryHost::FileSize(const char* path, uint64_t* size) {
  Log(Op::kFileSize, CallOn::Path(path));
  auto it = files.find(Absolute(path));
  if (it == files.end()) return HostError(kFileNotFound, "No such file or directory");
  *size = it->second.bytes.size();
  return HostOk();
}

HostResult MemoryHost::Read(int handle, uint64_t position, void* buffer, size_t size,
                            size_t* done) {
  *done = 0;
  Log(Op::kRead, CallOn::Handle(handle));
  auto h = handles_.find(handle);
  if (h == handles_.end()) return HostError(kFileNotOpen, "Bad file descriptor");
  // Comes before the input is measured, so text the hook adds is delivered by this same read.
  if (handle == 0 && before_input_read) before_input_read();
  const std::string* source = &input;
  uint64_t at = input_position_;
  if (handle != 0) {
    MemoryFile& f = files.at(h->second.target);
    if (f.directory) return HostError(kAccessDenied, "Is a directory");
    source = &f.bytes;
    // An explicit position leaves the handle's own untouched, here and in the update below.
    at = position == kStreamPosition ? h->second.position : position;
  }
  if (handle == 0 && input_idles && at >= source->size()) {
    // On the way out the caller's input is not waited for.
    return leaving_ ? *leaving_ : WaitOut();
  }
  // At or past the end nothing is copied and the call succeeds with 0 bytes, which marks the end
  // of the data. Reading 4 bytes at 8 of a 10-byte file gives 2.
  if (at < source->size()) {
    *done = std::min<size_t>(size, static_cast<size_t>(source->size() - at));
    std::memcpy(buffer, source->data() + at, *done);
  }
  if (handle == 0) {
    input_position_ += *done;
  } else if (position == kStreamPosition) {
    h->second.position += *done;
  }
  return HostOk();
}

bool MemoryHost::Put(Handle& h, int handle, uint64_t position, const char* bytes, size_t size) {
  if (!h.writable) return false;
  if (handle == 1) {
    output.append(bytes, size);
  } else if (handle == 2) {
    console.append(bytes, size);
  } else {
    MemoryFile& file = files.at(h.target);
    // Taken before the first change since the last sync and left alone by later writes, so it
    // holds what the sync had secured.
    if (!file.synced) file.synced = file.bytes;
    std::string& f = file.bytes;
    uint64_t at = position == kStreamPosition ? h.position : position;
    // Writing past the end fills the gap with zeros: 2 bytes at position 5 of a 3-byte file make
    // it 7 long. A write inside the file never shortens it.
    if (f.size() < at + size) f.resize(static_cast<size_t>(at + size), '\0');
    f.replace(static_cast<size_t>(at), size, bytes, size);
    if (position == kStreamPosition) h.position += size;
  }
  return true;
}

HostResult MemoryHost::Write(int handle, uint64_t position, const void* buffer, size_t size,
                             size_t* done) {
  *done = 0;
  Log(Op::kWrite, CallOn::Handle(handle));
  auto h = handles_.find(handle);
  size_t fits = size;
  if (handle == 1 && position == kStreamPosition) {
    // The first test keeps the subtraction from wrapping once the room is used up. With room for
    // 100 and 90 sent, a write of 25 delivers 10 and then waits.
    fits = output.size() >= output_room ? 0 : std::min(size, output_room - output.size());
  }
  // Put is called even when nothing fits, so a closed or unwritable handle is still reported as
  // such and not as a wait.
  if (h == handles_.end() ||
      !Put(h->second, handle, position, static_cast<const char*>(buffer), fits)) {
    return HostError(kFileNotOpen, "Bad file descriptor");
  }
  *done = fits;
  if (fits < size) return leaving_ ? *leaving_ : WaitOut();
  return HostOk();
}

HostResult MemoryHost::Sync(int handle) {
  Log(Op::kSync, CallOn::Handle(handle));
  auto h = handles_.find(handle);
  if (h == handles_.end()) return HostError(kFileNotOpen, "Bad file descriptor");
  auto f = files.find(h->second.target);
  // Dropping the old copy makes the present bytes the ones a kill leaves. This covers the file
  // whichever handle wrote it; for a standard stream there is normally no entry and nothing to do.
  if (f != files.end()) f->second.synced.reset();
  return HostOk();
}

// Closing does not sync: bytes written since the last Sync are still lost to KeepOnlySynced.
HostResult MemoryHost::Close(int handle) {
  Log(Op::kClose, CallOn::Handle(handle));
  auto h = handles_.find(handle);
  if (h == handles_.end()) return HostError(kFileNotOpen, "Bad file descriptor");
  handles_.erase(h);
  return HostOk();
}

// Finds a file whose name differs only in letter case and returns it as stored. A missing name is
// no error: the call succeeds, hands back the name as asked and leaves the kind at missing.
HostResult MemoryHost::Lookup(const char* path, EntryKind* kind, char* actual, size_t capacity) {
  const char separator = drive_letters_ ? '\\' : '/';
  *kind = EntryKind::kMissing;
  std::string original = path;
  Log(Op::kLookup, CallOn::Path(path));
  std::string abs = Absolute(original);
  std::string found = original;
  auto it = files.find(abs);
  // An exact match on a directory does not end the search, as a regular file differing only in
  // case is preferred. If there is none, the directory is the answer.
  if (it == files.end() || !it->second.regular()) {
    size_t slash = abs.rfind(separator);
    std::string dir = abs.substr(0, slash + 1);
    std::string base = abs.substr(slash + 1);
    for (auto& [name, file] : files) {  // std::map: byte order
      // The directory part must match exactly, case included; only the last part is compared
      // loosely. Names in deeper directories share the prefix too and are dropped by the separator
      // test below.
      if (name.compare(0, dir.size(), dir) != 0 || !file.regular()) continue;
      std::string entry = name.substr(dir.size());
      if (entry.find(separator) == std::string::npos && SameAsciiLetters(entry, base)) {
        // The caller's own prefix is kept, so "data/user.lst" comes back as "data/USER.LST". The
        // colon counts as an end of prefix for names like "D:user.lst".
        size_t keep = original.find_last_of(drive_letters_ ? "\\/:" : "/");
        found = (keep == std::string::npos ? "" : original.substr(0, keep + 1)) + entry;
        it = files.find(name);
        break;
      }
    }
  }
  // The terminating zero needs room too: "USER.LST" has 8 characters and takes a capacity of at
  // least 9.
  if (found.size() >= capacity) return HostError(kPathNotFound, "File name too long");
  std::memcpy(actual, found.c_str(), found.size() + 1);
  if (it != files.end()) *kind = it->second.directory ? EntryKind::kDirectory : EntryKind::kFile;
  return HostOk();
}

HostResult MemoryHost::CurrentDirectory(char* out, size_t capacity) {
  Log(Op::kCurrentDirectory, CallOn{});
  if (cwd.size() >= capacity) return HostError(kPathNotFound, "File name too long");
  std::memcpy(out, cwd.c_str(), cwd.size() + 1);
  return HostOk();
}

HostResult MemoryHost::FullName(const char* path, char* out, size_t capacity) {
  Log(Op::kFullName, CallOn::Path(path));
  static HostPath full;
  // A name that cannot be formed and one that does not fit the caller's buffer give the same
  // error.
  if (!TextualFullName(PathStyleInUse(), path, cwd, *this, &full) || full.size >= capacity) {
    return HostError(kPathNotFound, "File name too long");
  }
  std::memcpy(out, full.text, full.size + 1);
  return HostOk();
}

HostResult MemoryHost::DriveDirectory(char letter, char* out, size_t capacity) {
  auto d = drive_directories.find(letter);
  // A drive with no listed directory stands at its root, such as "D:\". The letter is looked up as
  // given, with no change of case.
  std::string dir = d != drive_directories.end() ? d->second : std::string(1, letter) + ":\\";
  if (dir.size() >= capacity) return HostError(kPathNotFound, "File name too long");
  std::memcpy(out, dir.c_str(), dir.size() + 1);
  return HostOk();
}

// Logged before the text is added, so the entry's console size leaves this text out.
HostResult MemoryHost::ConsoleText(const std::string& text) {
  Log(Op::kConsole, CallOn{});
  console += text;
  return HostOk();
}

HostResult MemoryHost::SetConsoleColor(uint8_t color) {
  static const char kAnsiOrder[] = "04261537";
  // Swaps the console's colour order for the ANSI one, where red and blue trade places; bit 8
  // picks the bright range. Colour 12 has that bit and 4 below it, which maps to '1', giving "91",
  // bright red. Colour 1 gives "34", blue.
  return ConsoleText(std::string("\x1b[") + (color & 8 ? '9' : '3') + kAnsiOrder[color & 7] + "m");
}

HostResult MemoryHost::ClearConsole() { return ConsoleText("\x1b[2J\x1b[H"); }

// Code 39 resets the foreground only, the one part SetConsoleColor changes.
HostResult MemoryHost::RestoreConsoleColors() { return ConsoleText("\x1b[39m"); }

HostResult MemoryHost::Pause(unsigned milliseconds) {
  Log(Op::kPause, CallOn{});
  pauses.push_back(milliseconds);
  // Once a stop has been reported, a pause is recorded but takes no time and succeeds.
  if (leaving_) return HostOk();
  // Reaching the deadline exactly counts as running out: at 1000, a pause of 500 against a
  // deadline of 1500 stops. The idle limit plays no part in a pause.
  if (deadline_ms >= 0 && clock_ms + int64_t{milliseconds} >= deadline_ms) {
    clock_ms = std::max(clock_ms, deadline_ms);
    return Leave(HostStop(Stop::kDeadline, "the call's time is up"));
  }
  clock_ms += milliseconds;
  return HostOk();
}

// Throwing ends the run without ending the test's process, and still never returns to the caller.
void MemoryHost::Exit(int code) { throw ProcessExit{code}; }

void MemoryHost::LocalTime(char* out, size_t capacity) {
  if (capacity == 0) return;
  // Cuts the text to leave room for the zero: 19 characters into a capacity of 11 keep the first
  // 10.
  size_t n = local_time.size() < capacity ? local_time.size() : capacity - 1;
  std::memcpy(out, local_time.data(), n);
  out[n] = 0;
}

}  // namespace nextlogon::testing
