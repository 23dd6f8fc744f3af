#include "door/check.h"

#include <cstring>
#include <string_view>

#include "boardfiles/file_steps.h"
#include "boardfiles/paths.h"
#include "door/door_state.h"
#include "door/endings.h"
#include "door/screen.h"
#include "door/settings.h"
#include "door/steps.h"
#include "host/ascii.h"
#include "host/errors.h"
#include "host/path_rules.h"
#include "support/charset.h"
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

ParsedNumber AskedRecord(const RunIo& io) { return ParseNumber(ArgWord(io, 2).view()); }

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

void EndLine(RunIo& io) {
  Put(io, "\n");
  EndWrite(io, kWriteCheckReport);
}

// Control characters appear as "^" and a letter, so that the report keeps
// its lines whatever a text holds.
void PutShown(RunIo& io, std::string_view text, bool utf8 = false) {
  for (char c : text) {
    unsigned char u = static_cast<unsigned char>(c);
    if (u < 32 || u == 127) {
      PutChar(io, '^');
      PutChar(io, u == 127 ? '?' : static_cast<char>(u + 64));
    } else if (u >= 128 && utf8) {
      char converted[3];
      Put(io, std::string_view(converted, Cp437ToUtf8(&c, 1, converted)));
    } else {
      PutChar(io, c);
    }
  }
}

// A board text as the caller will see it: in CP437's characters when the
// sysop's terminal takes UTF-8 (`utf8`), else its bytes as they are.
void PutQuoted(RunIo& io, std::string_view text, bool utf8 = false) {
  PutChar(io, '"');
  PutShown(io, text, utf8);
  PutChar(io, '"');
}

void PutField(RunIo& io, const char* label, std::string_view text, bool utf8 = false) {
  Put(io, "  ");
  Put(io, label);
  Put(io, ": ");
  PutQuoted(io, text, utf8);
  EndLine(io);
}

void PutFileName(RunIo& io, const char* name) {
  Put(io, "  file: ");
  PutShown(io, name);
  EndLine(io);
}

// What the check asks beyond a run's steps may fail and be told; a stop
// there ends the check as it ends a run.
void EndOnStop(RunIo& io, const HostResult& r, const char* name) {
  if (!r.stopped()) return;
  SetIoResult(io, r, name);
  CheckIo(io, kWriteCheckReport);
}

// As the system resolves it, as a run names the other two files; the
// board's own form when it cannot be resolved.
void PutResolvedName(RunIo& io, const char* name) {
  HostPath full;
  HostResult r = FullName(*io.host, name, &full);
  EndOnStop(io, r, name);
  PutFileName(io, r.ok() ? full.text : name);
}

void NotReached(RunIo& io) {
  Put(io, "  not looked at: a run ends before it opens this file");
  EndLine(io);
}

bool SizeOrWhyNot(RunIo& io, const char* name, uint64_t* size) {
  HostResult r = io.host->FileSize(name, size);
  EndOnStop(io, r, name);
  if (r.ok()) return true;
  Put(io, "  size: unknown (");
  Put(io, r.reason != nullptr ? r.reason : "failed");
  Put(io, ")");
  EndLine(io);
  return false;
}

void PutBytes(RunIo& io, uint64_t size) {
  PutNumber(io, static_cast<int64_t>(size));
  Put(io, size == 1 ? " byte" : " bytes");
}

// ---- the sections, each as far as the run got

void PutTimeLeft(RunIo& io, const DropFile& drop) {
  Put(io, "  time left: ");
  if (drop.minutes_left > kUnboundedMinutes) {
    Put(io, "no bound (");
    PutNumber(io, drop.minutes_left);
    Put(io, " minutes: a value above a day means no bound)");
  } else {
    PutNumber(io, drop.minutes_left);
    Put(io, drop.minutes_left == 1 ? " minute" : " minutes");
    if (drop.seconds_left >= 0) {
      Put(io, " (");
      PutNumber(io, drop.seconds_left);
      Put(io, " s)");
    }
  }
  Put(io, "; a run does not bound the call by it yet");
  EndLine(io);
}

void PutDropLink(RunIo& io, const DropFile& drop) {
  Put(io, "  link: ");
  Setting setting;
  uint64_t number = 0;
  const bool socket_set = CallerSocketSetting(*io.host, &setting, &number);
  if (DropNamesSocket(drop)) {
    Put(io, "socket handle ");
    PutNumber(io, drop.handle);
    if (socket_set) Put(io, ", but NEXTLOGON_SOCKET is set: the setting wins");
  } else if (drop.comm_type == 1) {
    Put(io, "a serial line, which the door takes as standard input and output");
  } else {
    Put(io, "standard input and output");
  }
  EndLine(io);
}

const char* FormWords(DropForm form) {
  switch (form) {
    case DropForm::kDoor32:
      return "DOOR32.SYS (11 lines)";
    case DropForm::kDoorSys31:
      return "DOOR.SYS (31 lines)";
    case DropForm::kDoorSys52:
      return "DOOR.SYS (52 lines)";
  }
  return "?";
}

void ReportDropFile(RunIo& io, const DoorState& door, size_t reached) {
  const DropFile& drop = door.Drop;
  Put(io, "Drop file");
  EndLine(io);
  Put(io, "  -D: ");
  PutQuoted(io, door.DropPath.view());
  EndLine(io);
  if (reached == PlaceInRun(kFindDropFile)) {
    Put(io, "  not found");
    EndLine(io);
    return;
  }
  PutFileName(io, drop.name.text);
  Put(io, drop.in_folder ? "  found: in the folder -D names" : "  found: as -D names it");
  EndLine(io);
  if (reached == PlaceInRun(kReadDropFile)) {
    Put(io, "  cannot be read: see the outcome");
    EndLine(io);
    return;
  }
  Put(io, "  form: ");
  Put(io, FormWords(drop.form));
  EndLine(io);
  Put(io, "  record: ");
  PutNumber(io, drop.record);
  Put(io, " as the file counts (from 1), ");
  PutNumber(io, door.RecordNumber);
  Put(io, " as the door counts (from 0)");
  EndLine(io);
  PutField(io, "real name", drop.real_name.view(), door.Utf8Texts);
  if (drop.form == DropForm::kDoorSys31) {
    Put(io, "  alias: none in this form");
    EndLine(io);
  } else {
    PutField(io, "alias", drop.alias.view(), door.Utf8Texts);
  }
  Put(io, drop.ansi ? "  colour: ANSI" : "  colour: none (plain text)");
  EndLine(io);
  Put(io, "  node: ");
  PutNumber(io, drop.node);
  EndLine(io);
  PutTimeLeft(io, drop);
  PutDropLink(io, drop);
  Put(io, "  name check: ");
  if (reached <= PlaceInRun(kReadUserRecord)) {
    Put(io, "not made: a run ends before it reads the caller's record");
  } else if (reached == PlaceInRun(kProveCaller)) {
    Put(io, "fails: the record holds ");
    PutQuoted(io, door.Caller.UserName.view(), door.Utf8Texts);
  } else {
    Put(io, "passes: the record holds ");
    PutQuoted(io, door.Caller.UserName.view(), door.Utf8Texts);
  }
  EndLine(io);
}

void ReportStatusFile(RunIo& io, const DoorState& door, size_t reached) {
  Put(io, kStatusFileName);
  EndLine(io);
  if (reached == PlaceInRun(kFindDropFile) || reached == PlaceInRun(kReadDropFile)) {
    NotReached(io);
    return;
  }
  if (reached == PlaceInRun(kFindStatus)) {
    Put(io, "  not found: neither in the current directory nor along PATH");
    EndLine(io);
    return;
  }
  const char* name = door.StatusFound.name.text;
  if (name[0] == 0) return;  // its full name did not fit; the outcome says so
  PutFileName(io, name);
  Put(io, "  found: ");
  if (door.StatusFound.path_entry == 0) {
    Put(io, "in the current directory");
  } else {
    Put(io, "in entry ");
    PutNumber(io, door.StatusFound.path_entry);
    Put(io, " of PATH");
  }
  if (door.StatusFound.case_form) {
    Put(io, ", under a name that differs from ");
    Put(io, kStatusFileName);
    Put(io, " only in case");
  }
  EndLine(io);
  uint64_t size = 0;
  if (SizeOrWhyNot(io, name, &size)) {
    Put(io, "  size: ");
    PutBytes(io, size);
    if (size < StatusRecordSize) {
      Put(io, ", shorter than its first record (");
      PutBytes(io, StatusRecordSize);
      Put(io, ")");
    }
    EndLine(io);
  }
  if (reached <= PlaceInRun(kReadStatus)) return;
  PutField(io, "board name", door.Status.SystemName.view(), door.Utf8Texts);
  PutField(io, "operator", door.Status.SysOpName.view(), door.Utf8Texts);
  PutField(io, "telephone", door.Status.PhoneNumber.view(), door.Utf8Texts);
  PutField(io, "user list directory", door.Status.UserListDir.view());
}

// The board puts USER.LST right after the directory STATUS.DAT names, and
// the door keeps that rule; a directory written without its final
// separator then names a file beside the folder, not in it, which the
// file name alone does not make plain to a sysop.
void NoteUnendedDirectory(RunIo& io, const DoorState& door) {
  const std::string_view dir = door.Status.UserListDir.view();
  const PathStyle style = io.host->NameStyle();
  if (dir.empty() || IsPathSeparator(style, dir.back())) return;
  // "C:" is that drive's current directory, as a PATH entry's is.
  if (style == PathStyle::kDriveLetter && dir.back() == ':') return;
  const char separator = NameSeparator(style);
  Put(io, "  note: the user list directory ");
  PutQuoted(io, dir);
  Put(io, " does not end in \"");
  PutChar(io, separator);
  Put(io, "\", so a run opens ");
  PutQuoted(io, door.UserList.name);
  Put(io, "; the folder meant is probably ");
  PutChar(io, '"');
  PutShown(io, dir);
  PutChar(io, separator);
  PutChar(io, '"');
  EndLine(io);
}

void ReportUserList(RunIo& io, const DoorState& door, size_t reached) {
  Put(io, kUserListName);
  EndLine(io);
  if (reached <= PlaceInRun(kCloseStatus)) {
    NotReached(io);
    return;
  }
  const char* name = door.UserList.name;
  if (name[0] != 0) {
    PutResolvedName(io, name);
    NoteUnendedDirectory(io, door);
  }
  if (reached == PlaceInRun(kOpenUserList)) return;
  uint64_t size = 0;
  if (SizeOrWhyNot(io, name, &size)) {
    Put(io, "  size: ");
    PutBytes(io, size);
    Put(io, ", ");
    PutNumber(io, static_cast<int64_t>(size / UserRecordSize));
    Put(io, size / UserRecordSize == 1 ? " record of " : " records of ");
    PutNumber(io, UserRecordSize);
    Put(io, " bytes");
    if (size % UserRecordSize != 0) {
      Put(io, ", then a partial record of ");
      PutBytes(io, size % UserRecordSize);
    }
    EndLine(io);
  }
  Put(io, "  record ");
  PutNumber(io, door.DropGiven ? door.RecordNumber : AskedRecord(io).value);
  Put(io, ": ");
  if (reached < PlaceInRun(kReadUserRecord)) {
    Put(io, "not read: a run ends before it reads the caller's record");
  } else if (reached == PlaceInRun(kReadUserRecord)) {
    Put(io, "cannot be read");
  } else {
    Put(io, "caller ");
    PutQuoted(io, TitleCase(door.Caller.UserName).view(), door.Utf8Texts);
    Put(io, ", start menu ");
    PutQuoted(io, door.Caller.StartMenu.view());
  }
  EndLine(io);
}

void PutNote(RunIo& io, int entry, const char* words) {
  Put(io, "  note: ");
  if (entry > 0) {
    Put(io, "entry ");
    PutNumber(io, entry);
    Put(io, " ");
  }
  Put(io, words);
  EndLine(io);
}

void ReportMenuList(RunIo& io, const DoorState& door, const ListNotes& notes, size_t reached) {
  Put(io, kMenuListName);
  EndLine(io);
  if (reached <= PlaceInRun(kOpenUserList)) {
    NotReached(io);
    return;
  }
  PutFileName(io, door.MenuList.name);
  if (reached == PlaceInRun(kOpenMenuList)) return;
  if (reached == PlaceInRun(kReadUserRecord) || reached == PlaceInRun(kProveCaller)) {
    Put(io, "  not read: a run ends before it reads the list");
    EndLine(io);
    return;
  }
  Put(io, "  entries as the caller will see them (* the caller's present start menu):");
  EndLine(io);
  for (int k = 1; k <= notes.listed; ++k) {
    const MenuChoice& entry = door.Menus.entries[k - 1];
    Put(io, IsCurrent(door, entry) ? "  * " : "    ");
    if (k < 10) PutChar(io, ' ');
    PutNumber(io, k);
    Put(io, "  ");
    PutQuoted(io, entry.Description.view(), door.Utf8Texts);
    Put(io, "  menu ");
    PutQuoted(io, entry.MenuName.view());
    EndLine(io);
  }
  bool any_current = false;
  for (int k = 1; k <= notes.listed; ++k) {
    const MenuChoice& entry = door.Menus.entries[k - 1];
    any_current = any_current || IsCurrent(door, entry);
    if (HoldsBareLineFeed(entry)) {
      PutNote(io, k,
              "holds a line feed that no carriage return comes before: a line feed alone "
              "does not end a line (do the file's lines end with LF only?)");
    }
    if (notes.name_cut[k - 1]) {
      PutNote(io, k, "has a menu name line longer than 8 characters: it is cut when stored");
    }
    // A run offers it all the same, as boards have had it; a sysop should
    // know what choosing it does.
    if (entry.MenuName.size() == 0) {
      PutNote(io, k,
              "has an empty menu name: a run offers it, and choosing it stores an empty start "
              "menu");
    }
  }
  if (!notes.read_to_end) return;
  const LineInput& in = door.MenuList.input;
  if (notes.ignored > 0) {
    Put(io, "  note: ");
    PutNumber(io, notes.ignored);
    Put(io, notes.ignored == 1 ? " more entry follows" : " more entries follow");
    Put(io, " the 20th: a run shows at most 20 and ignores the rest");
    EndLine(io);
  }
  if (notes.read_on_failure != nullptr) {
    Put(io, "  note: reading on after the 20th entry failed (");
    Put(io, notes.read_on_failure);
    Put(io, "); a run does not read there");
    EndLine(io);
  } else if (!in.data_ended) {
    PutNote(io, 0, "a byte 26 ends the list: nothing after it is read");
  }
  if (in.lines % 2 == 1) {
    Put(io, "  note: the file has an odd number of lines (");
    PutNumber(io, in.lines);
    Put(io, "): its last description has no menu name line");
    EndLine(io);
  }
  if (!any_current) {
    Put(io, "  note: the caller's present start menu ");
    PutQuoted(io, door.Caller.StartMenu.view());
    Put(io, " matches no entry");
    EndLine(io);
  }
}

// Whether a run would speak telnet on the caller's link, and why.
void ReportTelnet(RunIo& io) {
  Setting setting;
  const TelnetChoice choice = TelnetSetting(*io.host, &setting);
  const bool tcp = io.streams.input_info.internet_socket;
  Put(io, "  telnet: ");
  if (choice == TelnetChoice::kOn) {
    Put(io, "spoken (NEXTLOGON_TELNET=1)");
  } else if (choice == TelnetChoice::kOff) {
    Put(io, "not spoken (NEXTLOGON_TELNET=0)");
  } else {
    Put(io, tcp ? "spoken: the caller's input is a TCP connection"
                : "not spoken: the caller's input is no TCP connection");
    if (!setting.taken) {
      Put(io, " (NEXTLOGON_TELNET ");
      PutQuoted(io, setting.value);
      Put(io, " is not 0 or 1)");
    } else {
      Put(io, " (NEXTLOGON_TELNET not set)");
    }
  }
  EndLine(io);
}

// What the environment sets for a run, as a run would take it.
void ReportSettings(RunIo& io) {
  Put(io, "Settings");
  EndLine(io);
  Setting setting;
  unsigned idle = IdleLimitSetting(*io.host, &setting);
  Put(io, "  idle limit: ");
  if (idle == 0) {
    Put(io, "none");
  } else {
    PutNumber(io, idle);
    Put(io, " s");
  }
  if (!setting.taken) {
    Put(io, " (NEXTLOGON_IDLE ");
    PutQuoted(io, setting.value);
    Put(io, " is not a whole number of seconds)");
  } else if (setting.value.empty()) {
    Put(io, " (NEXTLOGON_IDLE not set)");
  }
  EndLine(io);
  bool utf8 = Utf8Setting(*io.host, &setting);
  Put(io, "  character set: ");
  Put(io, utf8 ? "utf-8: the board's texts go out in UTF-8"
               : "cp437: the board's texts go out as stored");
  if (!setting.taken) {
    Put(io, " (NEXTLOGON_CHARSET ");
    PutQuoted(io, setting.value);
    Put(io, " is not cp437 or utf-8)");
  } else if (setting.value.empty()) {
    Put(io, " (NEXTLOGON_CHARSET not set)");
  }
  EndLine(io);
  uint64_t number = 0;
  Put(io, "  caller's link: ");
  if (!CallerSocketSetting(*io.host, &setting, &number)) {
    Put(io, "standard input and output (NEXTLOGON_SOCKET not set)");
  } else if (setting.taken) {
    Put(io, "socket handle ");
    Put(io, setting.value);
    Put(io, " (NEXTLOGON_SOCKET)");
  } else {
    Put(io, "none: NEXTLOGON_SOCKET ");
    PutQuoted(io, setting.value);
    Put(io, " is not a handle's number");
  }
  EndLine(io);
  ReportTelnet(io);
}

// Whether the sysop's terminal takes UTF-8, as the locale says.
bool LocaleIsUtf8(Host& host) {
  std::string_view locale = GetEnvValue(host, "LC_ALL");
  if (locale.empty()) locale = GetEnvValue(host, "LC_CTYPE");
  if (locale.empty()) locale = GetEnvValue(host, "LANG");
  for (size_t i = 0; i + 4 <= locale.size(); ++i) {
    std::string_view rest = locale.substr(i);
    if (SameAsciiLetters(rest.substr(0, 5), "utf-8") ||
        SameAsciiLetters(rest.substr(0, 4), "utf8")) {
      return true;
    }
  }
  return false;
}

void ReportOutcome(RunIo& io, const DoorState& door, const Outcome& o, size_t reached) {
  Put(io, "Outcome");
  EndLine(io);
  if (o.point == nullptr) {
    int n = door.ChoiceCount;
    Put(io, n == 1 ? "  a run would show this " : "  a run would show these ");
    PutNumber(io, n);
    Put(io, n == 1 ? " entry" : " entries");
    Put(io, " and store the choice in record ");
    PutNumber(io, door.RecordNumber);
    if (door.DropGiven) Put(io, " (as the door counts)");
    EndLine(io);
    Put(io, "  not foreseen: what changes before the caller chooses (a disk that fills, ");
    Put(io, "another program changing the files) and the caller's link");
    EndLine(io);
    return;
  }
  Put(io, "  a run would end with run-time error ");
  PutNumber(io, o.number);
  Put(io, " at ");
  Put(io, o.point->location);
  if (reached < kReachedPrompt) {
    Put(io, ", ");
    Put(io, kRunSteps[reached].words);
  }
  EndLine(io);
  Put(io, "  the caller would see: ");
  PutShown(io, o.report);
  EndLine(io);
  Put(io, "  the console would show: ");
  PutShown(io, o.console_line);
  EndLine(io);
}

void Report(DoorState& door, const ListNotes& notes, const Outcome& o) {
  RunIo& io = door.io;
  size_t reached = o.point != nullptr ? PlaceInRun(*o.point) : kReachedPrompt;
  ParsedNumber record = AskedRecord(io);
  if (door.DropGiven) {
    Put(io,
        "nextlogon --check: what a run for the drop file's caller would find; nothing is "
        "written");
  } else {
    Put(io, "nextlogon --check: what a run for record ");
    PutNumber(io, record.value);
    Put(io, " would find; nothing is written");
  }
  EndLine(io);
  Text word = ArgWord(io, 2);
  if (!door.DropGiven && !record.ok && word.size() > 0) {
    Put(io, "  ");
    PutQuoted(io, word.view());
    Put(io, " is not a record number: a run takes record 0");
    EndLine(io);
  }
  EndLine(io);
  if (door.DropGiven) {
    ReportDropFile(io, door, reached);
    EndLine(io);
  }
  ReportStatusFile(io, door, reached);
  EndLine(io);
  ReportUserList(io, door, reached);
  EndLine(io);
  ReportMenuList(io, door, notes, reached);
  EndLine(io);
  ReportSettings(io);
  EndLine(io);
  ReportOutcome(io, door, o, reached);
  DeliverOutput(io);
  CheckIo(io, kWriteCheckReport);
}

// What the reader's state tells of the entry just read; the rest the report
// sees in the entry itself.
void NoteEntry(ListNotes& notes, const DoorState& door, int number, const MenuChoice& entry) {
  size_t i = static_cast<size_t>(number - 1);
  notes.listed = number;
  // The menu name is the pair's second line, the last one read; cut, it
  // fills its field (which also tells it from a cut description before a
  // missing name line).
  const LineInput& in = door.MenuList.input;
  notes.name_cut[i] =
      entry.MenuName.size() == kMenuNameCapacity && in.lines >= 1 && in.cut_line == in.lines - 1;
}

// A run stops reading at the table's end. The check reads on, by the same
// line rules, only to tell the sysop what is ignored; a failure out there
// is no failure of a run's.
void ReadOnPastTheTable(DoorState& door, ListNotes& notes) {
  RunIo& io = door.io;
  LineInput& in = door.MenuList.input;
  while (!io.status.pending() && !AtEnd(io, in)) {
    ReadLine(io, in, kDescriptionCapacity);
    ReadLine(io, in, kMenuNameCapacity);
    if (!io.status.pending()) ++notes.ignored;
  }
  // A stop out there ends the check as it would end a run.
  if (io.status.stop != Stop::kNone) CheckIo(io, kReadMenuList);
  if (io.status.pending()) {
    notes.read_on_failure = io.status.reason != nullptr ? io.status.reason : "failed";
    ClearIo(io);
  }
}

// The platform as a check sees it: every open is the run's own, read-write
// where the run opens read-write, so that whatever would refuse the run
// (an append-only or busy file, another program holding it against
// writers) refuses the check too; but nothing is ever written to a file,
// synced or changed in size.
class ReadOnlyHost final : public HostWrapper {
 public:
  using HostWrapper::HostWrapper;

  HostResult Write(int handle, uint64_t position, const void* buffer, size_t size,
                   size_t* done) override {
    *done = 0;
    if (position != kStreamPosition) return HostError(kAccessDenied, "the check writes no file");
    return target()->Write(handle, position, buffer, size, done);
  }
  HostResult Sync(int) override { return HostError(kAccessDenied, "the check writes no file"); }
  // Its report stays where the check was started.
  HostResult UseCallerSocket(uint64_t number) override {
    return target()->CheckCallerSocket(number);
  }
};

// A failure while the check takes a run's steps is what the report is
// about; before those steps, and while the report itself is written, a
// failure ends the check as it would end a run.
class CheckEnding final : public RunEnding {
 public:
  using RunEnding::RunEnding;

  bool explaining = false;
  ListNotes notes = {};  // what the check saw of STRTMEN.DAT

  [[noreturn]] void Failed(const FailurePoint& point, const IoStatus& io) override {
    if (!explaining) RunEnding::Failed(point, io);
    explaining = false;
    EndingLine report;
    EndingLine console_line;
    DescribeFailure(point, io, &report, &console_line);
    Report(door_, notes, Outcome{io.number, &point, report.view(), console_line.view()});
    Exit(io.number);
  }
};

// A run writes its banner to the console first of all; the check writes a
// line of its own there, so that a console a run could not write to
// (standard error on a full disk, a pipe nobody reads) is found as it
// would be.
void TryTheConsole(RunIo& io) {
  BindConsole(io);
  CheckIo(io, kShowBanner);
  static constexpr char kLine[] = "nextlogon --check: the console takes a run's lines\n";
  size_t done = 0;
  SetIoResult(io,
              io.host->Write(io.streams.console.info.handle, kStreamPosition, kLine,
                             sizeof kLine - 1, &done),
              kConsoleName);
  CheckIo(io, kShowBanner);
}

}  // namespace

bool AsksForCheck(const RunIo& io) { return ArgWord(io, 1).view() == kCheckWord; }

void RunCheck(DoorState& door) {
  // Every step of the check goes through a platform that writes nothing.
  ReadOnlyHost read_only(door.io.host);
  door.io.host = &read_only;
  door.RecordNumber = ParseNumber(ArgWord(door.io, 2).view()).value;
  CheckEnding ending(door);
  door.io.ending = &ending;

  BindStandardStreams(door.io, kBindOutput, kBindInput);
  // The report shows the board's texts for the sysop's terminal.
  door.Utf8Texts = LocaleIsUtf8(*door.io.host);
  ending.explaining = true;
  TryTheConsole(door.io);
  if (door.DropGiven) TakeDropFile(door);
  // Looked at, not taken: the read-only platform keeps the report here.
  TakeCallerSocket(door);
  OpenBoardFiles(door);
  ReadMenuEntries(door, [&ending](DoorState& d, int number, const MenuChoice& entry, bool) {
    NoteEntry(ending.notes, d, number, entry);
  });
  if (door.ChoiceCount == MaxMenuChoices) ReadOnPastTheTable(door, ending.notes);
  ending.notes.read_to_end = true;
  // From here only the report itself can fail, and that ends the plain way.
  ending.explaining = false;
  Report(door, ending.notes, Outcome{0, nullptr, {}, {}});
  ending.Stored(HostOk());
}

}  // namespace nextlogon
