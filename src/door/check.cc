#include "door/check.h"

#include <cstring>
#include <string_view>

#include "boardfiles/file_steps.h"
#include "boardfiles/paths.h"
#include "door/door_state.h"
#include "door/endings.h"
#include "door/screen.h"
#include "door/steps.h"
#include "host/errors.h"
#include "support/text.h"

namespace nextlogon {
namespace {

constexpr const char kCheckWord[] = "--check";

struct Outcome {
  int number;
  const FailurePoint* point;      // null: a run would reach the prompt
  std::string_view report;        // the caller's line
  std::string_view console_line;  // the sysop's line
};

// What the check saw of STRTMEN.DAT while the run's own code read it.
struct ListNotes {
  int listed;  // entries read into the table so far
  bool name_cut[MaxMenuChoices];
  bool read_to_end;
  int ignored;                  // entries after the last one the table holds
  const char* read_on_failure;  // reading on past the table failed, for this
};

ListNotes g_notes;

ParsedNumber AskedRecord() { return ParseNumber(ArgWord(2).view()); }

// Where the check got to: the step a run would fail at, or the end of the
// steps a check takes.
constexpr size_t kReachedPrompt = kRunStepCount;

// As the screen marks it.
bool IsCurrent(const DoorState& door, const MenuChoice& entry) {
  return SameText(entry.MenuName, door.Caller.StartMenu);
}

// A line feed alone does not end a line, so a file whose lines end with LF
// only shows as texts that hold them.
bool HoldsBareLineFeed(const MenuChoice& entry) {
  return entry.Description.view().find('\n') != std::string_view::npos ||
         entry.MenuName.view().find('\n') != std::string_view::npos;
}

// ---- the report's lines

void EndLine() {
  Put("\n");
  EndWrite(kWriteCheckReport);
}

// Control characters appear as "^" and a letter, so that the report keeps
// its lines whatever a text holds.
void PutShown(std::string_view text) {
  for (char c : text) {
    unsigned char u = static_cast<unsigned char>(c);
    if (u < 32 || u == 127) {
      PutChar('^');
      PutChar(u == 127 ? '?' : static_cast<char>(u + 64));
    } else {
      PutChar(c);
    }
  }
}

void PutQuoted(std::string_view text) {
  PutChar('"');
  PutShown(text);
  PutChar('"');
}

void PutField(const char* label, std::string_view text) {
  Put("  ");
  Put(label);
  Put(": ");
  PutQuoted(text);
  EndLine();
}

void PutFileName(const char* name) {
  Put("  file: ");
  PutShown(name);
  EndLine();
}

// What the check asks beyond a run's steps may fail and be told; a stop
// there ends the check as it ends a run.
void EndOnStop(const HostResult& r, const char* name) {
  if (!r.stopped()) return;
  SetIoResult(r, name);
  CheckIo(kWriteCheckReport);
}

// As the system resolves it, as a run names the other two files; the
// board's own form when it cannot be resolved.
void PutResolvedName(const char* name) {
  HostPath full;
  HostResult r = FullName(name, &full);
  EndOnStop(r, name);
  PutFileName(r.ok() ? full.text : name);
}

void NotReached() {
  Put("  not looked at: a run ends before it opens this file");
  EndLine();
}

bool SizeOrWhyNot(const char* name, uint64_t* size) {
  HostResult r = TheHost().FileSize(name, size);
  EndOnStop(r, name);
  if (r.ok()) return true;
  Put("  size: unknown (");
  Put(r.reason != nullptr ? r.reason : "failed");
  Put(")");
  EndLine();
  return false;
}

void PutBytes(uint64_t size) {
  PutNumber(static_cast<int64_t>(size));
  Put(size == 1 ? " byte" : " bytes");
}

std::string_view BaseName(std::string_view path) {
  const PathStyle style = TheHost().NameStyle();
  size_t end = path.size();
  while (end > 0 && !IsPathSeparator(style, path[end - 1])) --end;
  return path.substr(end);
}

// ---- the sections, each as far as the run got

void ReportStatusFile(const DoorState& door, size_t reached) {
  Put(kStatusFileName);
  EndLine();
  if (reached == PlaceInRun(kFindStatus)) {
    Put("  not found: neither in the current directory nor along PATH");
    EndLine();
    return;
  }
  const char* name = door.StatusFound.name.text;
  if (name[0] == 0) return;  // its full name did not fit; the outcome says so
  PutFileName(name);
  Put("  found: ");
  if (door.StatusFound.path_entry == 0) {
    Put("in the current directory");
  } else {
    Put("in entry ");
    PutNumber(door.StatusFound.path_entry);
    Put(" of PATH");
  }
  if (BaseName(name) != kStatusFileName) {
    Put(", under a name that differs from ");
    Put(kStatusFileName);
    Put(" only in case");
  }
  EndLine();
  uint64_t size = 0;
  if (SizeOrWhyNot(name, &size)) {
    Put("  size: ");
    PutBytes(size);
    if (size < StatusRecordSize) {
      Put(", shorter than its first record (");
      PutBytes(StatusRecordSize);
      Put(")");
    }
    EndLine();
  }
  if (reached <= PlaceInRun(kReadStatus)) return;
  PutField("board name", door.Status.SystemName.view());
  PutField("operator", door.Status.SysOpName.view());
  PutField("telephone", door.Status.PhoneNumber.view());
  PutField("user list directory", door.Status.UserListDir.view());
}

void ReportUserList(const DoorState& door, size_t reached) {
  Put(kUserListName);
  EndLine();
  if (reached <= PlaceInRun(kCloseStatus)) {
    NotReached();
    return;
  }
  const char* name = door.UserList.name;
  if (name[0] != 0) PutResolvedName(name);
  if (reached == PlaceInRun(kOpenUserList)) return;
  uint64_t size = 0;
  if (SizeOrWhyNot(name, &size)) {
    Put("  size: ");
    PutBytes(size);
    Put(", ");
    PutNumber(static_cast<int64_t>(size / UserRecordSize));
    Put(size / UserRecordSize == 1 ? " record of " : " records of ");
    PutNumber(UserRecordSize);
    Put(" bytes");
    if (size % UserRecordSize != 0) {
      Put(", then a partial record of ");
      PutBytes(size % UserRecordSize);
    }
    EndLine();
  }
  Put("  record ");
  PutNumber(AskedRecord().value);
  Put(": ");
  if (reached < PlaceInRun(kReadUserRecord)) {
    Put("not read: a run ends before it reads the caller's record");
  } else if (reached == PlaceInRun(kReadUserRecord)) {
    Put("cannot be read");
  } else {
    Put("caller ");
    PutQuoted(TitleCase(door.Caller.UserName).view());
    Put(", start menu ");
    PutQuoted(door.Caller.StartMenu.view());
  }
  EndLine();
}

void PutNote(int entry, const char* words) {
  Put("  note: ");
  if (entry > 0) {
    Put("entry ");
    PutNumber(entry);
    Put(" ");
  }
  Put(words);
  EndLine();
}

void ReportMenuList(const DoorState& door, size_t reached) {
  const ListNotes& notes = g_notes;
  Put(kMenuListName);
  EndLine();
  if (reached <= PlaceInRun(kOpenUserList)) {
    NotReached();
    return;
  }
  PutFileName(door.MenuList.name);
  if (reached == PlaceInRun(kOpenMenuList)) return;
  if (reached == PlaceInRun(kReadUserRecord)) {
    Put("  not read: a run ends before it reads the list");
    EndLine();
    return;
  }
  Put("  entries as the caller will see them (* the caller's present start menu):");
  EndLine();
  for (int k = 1; k <= notes.listed; ++k) {
    const MenuChoice& entry = door.Menus.entries[k - 1];
    Put(IsCurrent(door, entry) ? "  * " : "    ");
    if (k < 10) PutChar(' ');
    PutNumber(k);
    Put("  ");
    PutQuoted(entry.Description.view());
    Put("  menu ");
    PutQuoted(entry.MenuName.view());
    EndLine();
  }
  bool any_current = false;
  for (int k = 1; k <= notes.listed; ++k) {
    const MenuChoice& entry = door.Menus.entries[k - 1];
    any_current = any_current || IsCurrent(door, entry);
    if (HoldsBareLineFeed(entry)) {
      PutNote(k,
              "holds a line feed that no carriage return comes before: a line feed alone "
              "does not end a line (do the file's lines end with LF only?)");
    }
    if (notes.name_cut[k - 1]) {
      PutNote(k, "has a menu name line longer than 8 characters: it is cut when stored");
    }
  }
  if (!notes.read_to_end) return;
  const LineInput& in = door.MenuList.input;
  if (notes.ignored > 0) {
    Put("  note: ");
    PutNumber(notes.ignored);
    Put(notes.ignored == 1 ? " more entry follows" : " more entries follow");
    Put(" the 20th: a run shows at most 20 and ignores the rest");
    EndLine();
  }
  if (notes.read_on_failure != nullptr) {
    Put("  note: reading on after the 20th entry failed (");
    Put(notes.read_on_failure);
    Put("); a run does not read there");
    EndLine();
  } else if (!in.data_ended) {
    PutNote(0, "a byte 26 ends the list: nothing after it is read");
  }
  if (in.lines % 2 == 1) {
    Put("  note: the file has an odd number of lines (");
    PutNumber(in.lines);
    Put("): its last description has no menu name line");
    EndLine();
  }
  if (!any_current) {
    Put("  note: the caller's present start menu ");
    PutQuoted(door.Caller.StartMenu.view());
    Put(" matches no entry");
    EndLine();
  }
}

void ReportOutcome(const DoorState& door, const Outcome& o, size_t reached) {
  Put("Outcome");
  EndLine();
  if (o.point == nullptr) {
    int n = door.ChoiceCount;
    Put(n == 1 ? "  a run would show this " : "  a run would show these ");
    PutNumber(n);
    Put(n == 1 ? " entry" : " entries");
    Put(" and store the choice in record ");
    PutNumber(door.RecordNumber);
    EndLine();
    return;
  }
  Put("  a run would end with run-time error ");
  PutNumber(o.number);
  Put(" at ");
  Put(o.point->location);
  if (reached < kReachedPrompt) {
    Put(", ");
    Put(kRunSteps[reached].words);
  }
  EndLine();
  Put("  the caller would see: ");
  PutShown(o.report);
  EndLine();
  Put("  the console would show: ");
  PutShown(o.console_line);
  EndLine();
}

void Report(const DoorState& door, const Outcome& o) {
  size_t reached = o.point != nullptr ? PlaceInRun(*o.point) : kReachedPrompt;
  ParsedNumber record = AskedRecord();
  Put("nextlogon --check: what a run for record ");
  PutNumber(record.value);
  Put(" would find; nothing is written");
  EndLine();
  Text word = ArgWord(2);
  if (!record.ok && word.size() > 0) {
    Put("  ");
    PutQuoted(word.view());
    Put(" is not a record number: a run takes record 0");
    EndLine();
  }
  EndLine();
  ReportStatusFile(door, reached);
  EndLine();
  ReportUserList(door, reached);
  EndLine();
  ReportMenuList(door, reached);
  EndLine();
  ReportOutcome(door, o, reached);
  DeliverOutput();
  CheckIo(kWriteCheckReport);
}

// What the reader's state tells of the entry just read; the rest the report
// sees in the entry itself.
void NoteEntry(DoorState& door, int number, const MenuChoice& entry, bool /*current*/) {
  size_t i = static_cast<size_t>(number - 1);
  g_notes.listed = number;
  // The menu name is the pair's second line, the last one read; cut, it
  // fills its field (which also tells it from a cut description before a
  // missing name line).
  const LineInput& in = door.MenuList.input;
  g_notes.name_cut[i] =
      entry.MenuName.size() == kMenuNameCapacity && in.lines >= 1 && in.cut_line == in.lines - 1;
}

// A run stops reading at the table's end. The check reads on, by the same
// line rules, only to tell the sysop what is ignored; a failure out there
// is no failure of a run's.
void ReadOnPastTheTable(DoorState& door) {
  LineInput& in = door.MenuList.input;
  while (!g_io.pending() && !AtEnd(in)) {
    ReadLine(in, kDescriptionCapacity);
    ReadLine(in, kMenuNameCapacity);
    if (!g_io.pending()) ++g_notes.ignored;
  }
  // A stop out there ends the check as it would end a run.
  if (g_io.stop != Stop::kNone) CheckIo(kReadMenuList);
  if (g_io.pending()) {
    g_notes.read_on_failure = g_io.reason != nullptr ? g_io.reason : "failed";
    ClearIo();
  }
}

// The platform as a check sees it: a file the run opens for reading and
// writing is opened for reading only, once the system has said that the
// run's open would be allowed; nothing is ever written to a file.
class ReadOnlyHost final : public HostWrapper {
 public:
  using HostWrapper::HostWrapper;

  HostResult Open(const char* path, Access access, int* handle) override {
    HostResult r = target()->Open(path, Access::kReadOnly, handle);
    if (!r.ok() || access == Access::kReadOnly) return r;
    HostResult allowed = target()->CanOpen(path, access);
    if (!allowed.ok()) target()->Close(*handle);
    return allowed;
  }
  HostResult Write(int handle, uint64_t position, const void* buffer, size_t size,
                   size_t* done) override {
    *done = 0;
    if (position != kStreamPosition) return HostError(kAccessDenied, "the check writes no file");
    return target()->Write(handle, position, buffer, size, done);
  }
  HostResult Sync(int) override { return HostError(kAccessDenied, "the check writes no file"); }
};

// A failure while the check takes a run's steps is what the report is
// about; before those steps, and while the report itself is written, a
// failure ends the check as it would end a run.
class CheckEnding final : public RunEnding {
 public:
  using RunEnding::RunEnding;

  bool explaining = false;

  [[noreturn]] void Failed(const FailurePoint& point, const IoStatus& io) override {
    if (!explaining) RunEnding::Failed(point, io);
    explaining = false;
    EndingLine report;
    EndingLine console_line;
    DescribeFailure(point, io, &report, &console_line);
    Report(door_, Outcome{io.number, &point, report.view(), console_line.view()});
    Exit(io.number);
  }
};

}  // namespace

bool AsksForCheck() { return ArgWord(1).view() == kCheckWord; }

void RunCheck(DoorState& door) {
  ReadOnlyHost read_only(&TheHost());
  SetHost(&read_only);
  CheckEnding ending(door);
  SetEnding(&ending);
  g_notes = ListNotes{};

  BuildPadSpaces();
  BindStandardStreams(kBindOutput, kBindInput);
  ending.explaining = true;
  OpenBoardFiles(door, 2);
  ReadMenuEntries(door, NoteEntry);
  if (door.ChoiceCount == MaxMenuChoices) ReadOnPastTheTable(door);
  g_notes.read_to_end = true;
  // From here only the report itself can fail, and that ends the plain way.
  ending.explaining = false;
  Report(door, Outcome{0, nullptr, {}, {}});
  ending.Stored(HostOk());
}

}  // namespace nextlogon
