#include "door/check.h"

#include <cstring>
#include <string_view>

#include "boardfiles/file_steps.h"
#include "boardfiles/paths.h"
#include "door/door_state.h"
#include "door/screen.h"
#include "door/steps.h"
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

// The steps a check can end at, in the order the run takes them.
struct RunStep {
  const FailurePoint* point;
  const char* words;
};

constexpr RunStep kRunOrder[] = {
    {&kFindStatus, "finding STATUS.DAT"},
    {&kOpenStatus, "opening STATUS.DAT"},
    {&kReadStatus, "reading STATUS.DAT"},
    {&kCloseStatus, "closing STATUS.DAT"},
    {&kOpenUserList, "opening USER.LST"},
    {&kOpenMenuList, "opening STRTMEN.DAT"},
    {&kReadUserRecord, "reading the caller's record"},
    {&kReadMenuList, "reading STRTMEN.DAT"},
};
constexpr size_t kAllSteps = sizeof kRunOrder / sizeof kRunOrder[0];

// Where the step stands in the run; kAllSteps for one the run takes later.
size_t PlaceInRun(const FailurePoint& point) {
  for (size_t i = 0; i < kAllSteps; ++i) {
    if (kRunOrder[i].point == &point) return i;
  }
  return kAllSteps;
}

ParsedNumber AskedRecord() { return ParseNumber(ArgWord(2).view()); }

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

// As the system resolves it, as a run names the other two files; the
// board's own form when it cannot be resolved.
void PutResolvedName(const char* name) {
  HostPath full;
  PutFileName(FullName(name, &full).ok() ? full.text : name);
}

void NotReached() {
  Put("  not looked at: a run ends before it opens this file");
  EndLine();
}

bool SizeOrWhyNot(const char* name, uint64_t* size) {
  HostResult r = TheHost().FileSize(name, size);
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
  const PathStyle style = DoorPathStyle();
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
  if (reached < kAllSteps) {
    Put(", ");
    Put(kRunOrder[reached].words);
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
  size_t reached = o.point != nullptr ? PlaceInRun(*o.point) : kAllSteps;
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

// The run's failure, handed over by the run-time services with the door.
void ReportFailure(void* door, int number, const FailurePoint& point, std::string_view report,
                   std::string_view console_line) {
  Report(*static_cast<const DoorState*>(door), Outcome{number, &point, report, console_line});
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
  while (g_runtime.io_result == 0 && !AtEnd(in)) {
    ReadLine(in, kDescriptionCapacity);
    ReadLine(in, kMenuNameCapacity);
    if (g_runtime.io_result == 0) ++g_notes.ignored;
  }
  if (g_runtime.io_result == kBreakRequested) EndOnBreak();
  if (g_runtime.io_result != 0) {
    g_notes.read_on_failure = g_runtime.io_reason != nullptr ? g_runtime.io_reason : "failed";
    g_runtime.io_result = 0;
  }
}

}  // namespace

bool AsksForCheck() {
  const CommandLine& cl = g_runtime.command_line;
  return cl.argc >= 2 && std::strcmp(cl.argv[1], kCheckWord) == 0;
}

void BeginCheck(DoorState& door) {
  g_notes = ListNotes{};
  g_runtime.read_only = true;
  g_runtime.failure_report = ReportFailure;
  g_runtime.failure_context = &door;
}

void FinishCheck(DoorState& door) {
  ReadMenuEntries(door, NoteEntry);
  if (door.ChoiceCount == MaxMenuChoices) ReadOnPastTheTable(door);
  g_notes.read_to_end = true;
  // From here only the report itself can fail, and that ends the plain way.
  g_runtime.failure_report = nullptr;
  Report(door, Outcome{0, nullptr, {}, {}});
  EndRun(0);
}

}  // namespace nextlogon
