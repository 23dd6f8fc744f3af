/*
 * Writes the --check report: a section for each board file, then the settings and the outcome.
 * WriteCheckReport turns the failure point of the step that failed into its place among the run's
 * steps, and the file sections compare that place with their own steps to know which parts of
 * DoorState have been filled. The comparisons with < and <= therefore depend on the order of
 * kRunSteps, and a step moved there can make a section show data that was not read. Text goes out
 * through the RunContext, where a failure or stop waits until the end.
 */
#include "door/check_report.h"

#include "boardfiles/file_steps.h"
#include "boardfiles/paths.h"
#include "door/settings.h"
#include "door/steps.h"
#include "host/path_rules.h"
#include "support/charset.h"
#include "support/runtime.h"
#include "support/text.h"

namespace nextlogon {
namespace {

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

void EndLine(RunContext& io) {
  Put(io, "\n");
  EndWrite(io);
}

// Control characters appear as "^" and a letter, so that the report keeps
// its lines whatever a text holds.
void PutShown(RunContext& io, std::string_view text, bool utf8 = false) {
  for (char c : text) {
    unsigned char u = static_cast<unsigned char>(c);
    if (u < 32 || u == 127) {
      // Adding 64 gives the letter: byte 7 shows as ^G (71) and byte 27 as ^[ (91). 127 would
      // leave the ASCII range that way, so it is shown as ^?.
      PutChar(io, '^');
      PutChar(io, u == 127 ? '?' : static_cast<char>(u + 64));
    } else if (u >= 128 && utf8) {
      // Three bytes are enough, as no CP437 character needs more than that in UTF-8. The text is
      // converted one byte at a time, so its length does not matter here.
      char converted[3];
      Put(io, std::string_view(converted, Cp437ToUtf8(&c, 1, converted)));
    } else {
      PutChar(io, c);
    }
  }
}

// A board text as the caller will see it: in CP437's characters when the
// sysop's terminal takes UTF-8 (`utf8`), else its bytes as they are.
void PutQuoted(RunContext& io, std::string_view text, bool utf8 = false) {
  PutChar(io, '"');
  PutShown(io, text, utf8);
  PutChar(io, '"');
}

void PutField(RunContext& io, const char* label, std::string_view text, bool utf8 = false) {
  Put(io, "  ");
  Put(io, label);
  Put(io, ": ");
  PutQuoted(io, text, utf8);
  EndLine(io);
}

void PutFileName(RunContext& io, const char* name) {
  Put(io, "  file: ");
  PutShown(io, name);
  EndLine(io);
}

// What the check asks beyond a run's steps may fail and be told; a stop
// there ends the check as it ends a run: the report sends nothing more.
void NoteStop(RunContext& io, const HostResult& r, const char* name) {
  // Only a stop is passed on to the run's status. An ordinary failure stays with the calling
  // function, which words it in the report and goes on.
  if (r.stopped()) SetIoResult(io, r, name);
}

// As the system resolves it, as a run names the other two files; the
// board's own form when it cannot be resolved.
void PutResolvedName(RunContext& io, const char* name) {
  HostPath full;
  HostResult r = FullName(*io.host, name, &full);
  NoteStop(io, r, name);
  PutFileName(io, r.ok() ? full.text : name);
}

void NotReached(RunContext& io) {
  Put(io, "  not looked at: a run ends before it opens this file");
  EndLine(io);
}

// The file's size in `size`; when it cannot be known, the report says why
// and the answer is false.
bool MeasureFile(RunContext& io, const char* name, uint64_t* size) {
  HostResult r = io.host->FileSize(name, size);
  NoteStop(io, r, name);
  // On false the "size: unknown" line is already written, so the calling section adds no size line
  // of its own and leaves `size` unused.
  if (r.ok()) return true;
  Put(io, "  size: unknown (");
  Put(io, r.reason != nullptr ? r.reason : "failed");
  Put(io, ")");
  EndLine(io);
  return false;
}

void PutBytes(RunContext& io, uint64_t size) {
  PutNumber(io, static_cast<int64_t>(size));
  Put(io, size == 1 ? " byte" : " bytes");
}

// ---- the sections, each as far as the run got

void PutTimeLeft(RunContext& io, const DropFile& drop) {
  Put(io, "  time left: ");
  int64_t seconds = 0;
  if (!TimeLeftBound(drop, &seconds)) {
    Put(io, "no bound (");
    // Names the value that lifts the bound: the minutes when they are above the limit, otherwise
    // the seconds.
    if (drop.minutes_left > kUnboundedMinutes) {
      PutNumber(io, drop.minutes_left);
      Put(io, " minutes");
    } else {
      PutNumber(io, drop.seconds_left);
      Put(io, " s");
    }
    Put(io, ": a value above a day means no bound)");
  } else {
    PutNumber(io, drop.minutes_left);
    Put(io, drop.minutes_left == 1 ? " minute" : " minutes");
    // A negative count of seconds is left out, and the line then gives the minutes alone.
    if (drop.seconds_left >= 0) {
      Put(io, " (");
      PutNumber(io, drop.seconds_left);
      Put(io, " s)");
    }
    Put(io, "; a run ends the call ");
    // This is the figure TimeLeftBound gave, put beside the file's own values so that the sysop
    // can compare them.
    PutNumber(io, seconds);
    Put(io, " s after it reads the drop file");
  }
  EndLine(io);
}

void PutDropLink(RunContext& io, const DropFile& drop, const DoorSettings& settings) {
  Put(io, "  link: ");
  // A socket is asked for first, as only that link can be overruled by NEXTLOGON_SOCKET in this
  // line. Any link that is neither a socket nor type 1 is told as standard input and output.
  if (DropNamesSocket(drop)) {
    Put(io, "socket handle ");
    PutNumber(io, drop.handle);
    if (settings.socket_set()) Put(io, ", but NEXTLOGON_SOCKET is set: the setting wins");
  } else if (drop.comm_type == 1) {
    Put(io, "a serial line, which the door takes as standard input and output");
  } else {
    Put(io, "standard input and output");
  }
  EndLine(io);
}

// The switch has no default, so a compiler that checks switches over enums can point out a form
// added without words here. The last return serves a value outside the named ones.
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

void ReportDropFile(RunContext& io, const DoorState& door, size_t reached) {
  const DropFile& drop = door.Drop;
  Put(io, "Drop file");
  EndLine(io);
  Put(io, "  -D: ");
  PutQuoted(io, door.DropPath.view());
  EndLine(io);
  // The section ends where the data ends: without a file there is no name to show, and without a
  // successful read none of the fields below have been filled.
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
  // Both counts are given because the same record has two numbers: record 5 in the file is record
  // 4 for the door.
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
  PutDropLink(io, drop, door.Settings);
  Put(io, "  name check: ");
  // Failing at kReadUserRecord itself counts as not made, since door.Caller then holds no record
  // to compare. At kProveCaller the record has been read, so its name can be quoted beside the
  // failure.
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

void ReportStatusFile(RunContext& io, const DoorState& door, size_t reached) {
  Put(io, kStatusFileName);
  EndLine(io);
  // Nothing is known of STATUS.DAT when a run ends at its drop file, so the fields below must not
  // be looked at.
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
  // The size is asked by name and not taken from the read, so it can be told even when reading
  // failed. A file of 5000 bytes is reported as shorter than its first record of 5666 bytes, which
  // explains such a failure.
  if (MeasureFile(io, name, &size)) {
    Put(io, "  size: ");
    PutBytes(io, size);
    if (size < StatusRecordSize) {
      Put(io, ", shorter than its first record (");
      PutBytes(io, StatusRecordSize);
      Put(io, ")");
    }
    EndLine(io);
  }
  // A failure in closing the file still gets the lines below: ReadStatusFile has read the record
  // and cleaned its texts before it closes.
  if (reached <= PlaceInRun(kReadStatus)) return;
  PutField(io, "board name", door.Status.SystemName.view(), door.Utf8Texts);
  PutField(io, "operator", door.Status.SysOpName.view(), door.Utf8Texts);
  PutField(io, "telephone", door.Status.PhoneNumber.view(), door.Utf8Texts);
  // A path and not a text for the caller, so its bytes are shown without conversion to UTF-8, as
  // they go into the name of USER.LST.
  PutField(io, "user list directory", door.Status.UserListDir.view());
}

// The board puts USER.LST right after the directory STATUS.DAT names, and
// the door keeps that rule; a directory written without its final
// separator then names a file beside the folder, not in it, which the
// file name alone does not make plain to a sysop.
void NoteUnendedDirectory(RunContext& io, const DoorState& door) {
  const std::string_view dir = door.Status.UserListDir.view();
  const PathStyle style = io.host->PathStyleInUse();
  // An empty directory leaves plain USER.LST, which is looked for in the current directory, so
  // there is no folder to note.
  if (dir.empty() || IsPathSeparator(style, dir.back())) return;
  // "C:" is that drive's current directory, as a PATH entry's is.
  if (style == PathStyle::kDriveLetter && dir.back() == ':') return;
  const char separator = NameSeparator(style);
  // With "/bbs" in STATUS.DAT a run opens "/bbsUSER.LST", and the note offers "/bbs/" as the
  // folder meant.
  Put(io, "  note: the user list directory ");
  PutQuoted(io, dir);
  Put(io, " does not end in \"");
  PutChar(io, separator);
  Put(io, "\", so a run opens ");
  PutQuoted(io, door.UserList.name);
  Put(io, "; the folder meant is probably ");
  // The quotes are put by hand, because PutQuoted would close them before the separator.
  PutChar(io, '"');
  PutShown(io, dir);
  PutChar(io, separator);
  PutChar(io, '"');
  EndLine(io);
}

void ReportUserList(RunContext& io, const DoorState& door, size_t reached) {
  Put(io, kUserListName);
  EndLine(io);
  if (reached <= PlaceInRun(kCloseStatus)) {
    NotReached(io);
    return;
  }
  const char* name = door.UserList.name;
  // OpenUserList can turn a name down before it reaches OpenRecordFile, so there may be no name to
  // resolve. The outcome section then tells what was wrong with it.
  if (name[0] != 0) {
    PutResolvedName(io, name);
    NoteUnendedDirectory(io, door);
  }
  if (reached == PlaceInRun(kOpenUserList)) return;
  uint64_t size = 0;
  if (MeasureFile(io, name, &size)) {
    Put(io, "  size: ");
    PutBytes(io, size);
    Put(io, ", ");
    // Whole records first, then what is left over: 2779 bytes are 3 records of 893 bytes and a
    // partial record of 100 bytes.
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
  PutNumber(io, door.RecordNumber);
  Put(io, ": ");
  // The list is open here, but a later step failed before the caller's record was asked for.
  // door.Caller may be used only in the last branch, after a successful read.
  if (reached < PlaceInRun(kReadUserRecord)) {
    Put(io, "not read: a run ends before it reads the caller's record");
  } else if (reached == PlaceInRun(kReadUserRecord)) {
    Put(io, "cannot be read");
  } else {
    Put(io, "caller ");
    // Title case is for display only; the drop file's name check quotes the name as the record
    // holds it.
    PutQuoted(io, TitleCase(door.Caller.UserName).view(), door.Utf8Texts);
    Put(io, ", start menu ");
    PutQuoted(io, door.Caller.StartMenu.view());
  }
  EndLine(io);
}

void PutNote(RunContext& io, int entry, const char* words) {
  Put(io, "  note: ");
  // Entry 0 stands for a note on the list as a whole, and no entry number is written.
  if (entry > 0) {
    Put(io, "entry ");
    PutNumber(io, entry);
    Put(io, " ");
  }
  Put(io, words);
  EndLine(io);
}

void ReportMenuList(RunContext& io, const DoorState& door, const MenuListNotes& notes,
                    size_t reached) {
  Put(io, kMenuListName);
  EndLine(io);
  if (reached <= PlaceInRun(kOpenUserList)) {
    NotReached(io);
    return;
  }
  PutFileName(io, door.MenuList.name);
  if (reached == PlaceInRun(kOpenMenuList)) return;
  // The list's name is known by now, but its entries are read only after the caller's record has
  // been read and proved. Without this return an empty list would be shown as if the file had no
  // entries.
  if (reached == PlaceInRun(kReadUserRecord) || reached == PlaceInRun(kProveCaller)) {
    Put(io, "  not read: a run ends before it reads the list");
    EndLine(io);
    return;
  }
  Put(io, "  entries as the caller will see them (* the caller's present start menu):");
  EndLine(io);
  // notes.listed counts the entries noted one by one as they were read, so a list that fails
  // halfway still shows those before the failure.
  for (int k = 1; k <= notes.listed; ++k) {
    const MenuChoice& entry = door.Menus.entries[k - 1];
    Put(io, IsCurrent(door, entry) ? "  * " : "    ");
    // Pads one digit to the width of two, which keeps the columns in line as the table holds at
    // most 20 entries.
    if (k < 10) PutChar(io, ' ');
    PutNumber(io, k);
    Put(io, "  ");
    PutQuoted(io, entry.Description.view(), door.Utf8Texts);
    Put(io, "  menu ");
    PutQuoted(io, entry.MenuName.view());
    EndLine(io);
  }
  bool any_current = false;
  // A second pass, so that the notes follow the complete list and do not break it up. It also
  // finds out whether the caller's present menu is among the entries, which can be said only after
  // the last one.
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
  // The notes below judge the list as a whole. After a failed read, an odd line count or a missing
  // match would say nothing about the rest of the file.
  if (!notes.read_to_end) return;
  const LineInput& in = door.MenuList.input;
  // Entries are counted here only after the table has filled up, so the words about the 20th hold:
  // a list of 23 entries gives 3.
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
    // The reading is over without a failure and yet the data has not run out, so it was the end
    // mark that stopped it. After a failure this cannot be concluded, hence the else.
    EndLine(io);
  } else if (!in.data_ended) {
    PutNote(io, 0, "a byte 26 ends the list: nothing after it is read");
  }
  // Lines are read in pairs, so 7 lines are 3 entries and a description left alone.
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
void ReportTelnet(RunContext& io, const DoorSettings& settings) {
  const Setting& setting = settings.telnet;
  const TelnetChoice choice = settings.telnet_choice;
  const bool tcp = io.streams.input_info.internet_socket;
  Put(io, "  telnet: ");
  // A setting of 0 or 1 decides whatever the link is. Otherwise the kind of the caller's input
  // decides, and the line adds why the setting had no say.
  if (choice == TelnetChoice::kOn) {
    Put(io, "spoken (NEXTLOGON_TELNET=1)");
  } else if (choice == TelnetChoice::kOff) {
    Put(io, "not spoken (NEXTLOGON_TELNET=0)");
  } else {
    Put(io, tcp ? "spoken: the caller's input is a TCP connection"
                : "not spoken: the caller's input is no TCP connection");
    // A value that is not understood has the same effect as none, but it is quoted so that the
    // sysop can find the mistake.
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

// Where a count came from: nothing more when it is set as a run takes it.
void PutCountSource(RunContext& io, const char* name, const Setting& setting, const char* unit) {
  if (!setting.taken) {
    Put(io, " (");
    Put(io, name);
    Put(io, " ");
    PutQuoted(io, setting.value);
    Put(io, " is not a whole number of ");
    Put(io, unit);
    Put(io, ")");
  } else if (setting.value.empty()) {
    // An unset variable arrives as an empty value that counts as taken, so emptiness tells it from
    // a count the sysop chose.
    Put(io, " (");
    Put(io, name);
    Put(io, " not set)");
  }
}

// What the environment sets for a run, as a run would take it, and what
// this report itself takes from it.
void ReportSettings(RunContext& io, const DoorSettings& settings) {
  Put(io, "Settings");
  EndLine(io);
  Put(io, "  idle limit: ");
  // Zero means that there is no limit, not a limit of 0 seconds.
  if (settings.idle_seconds == 0) {
    Put(io, "none");
  } else {
    PutNumber(io, settings.idle_seconds);
    Put(io, " s");
  }
  PutCountSource(io, "NEXTLOGON_IDLE", settings.idle, "seconds");
  EndLine(io);
  const Setting& charset = settings.charset;
  Put(io, "  character set: ");
  // settings.utf8 is about what goes to the caller. settings.locale_utf8, further down, is a
  // separate choice that affects only how this report shows the texts, so the two may differ.
  Put(io, settings.utf8 ? "utf-8: the board's texts go out in UTF-8"
                        : "cp437: the board's texts go out as stored");
  if (!charset.taken) {
    Put(io, " (NEXTLOGON_CHARSET ");
    PutQuoted(io, charset.value);
    Put(io, " is not cp437 or utf-8)");
  } else if (charset.value.empty()) {
    Put(io, " (NEXTLOGON_CHARSET not set)");
  }
  EndLine(io);
  const Setting& socket = settings.socket;
  Put(io, "  caller's link: ");
  if (!settings.socket_set()) {
    Put(io, "standard input and output (NEXTLOGON_SOCKET not set)");
  } else if (socket.taken) {
    Put(io, "socket handle ");
    Put(io, socket.value);
    Put(io, " (NEXTLOGON_SOCKET)");
  } else {
    // A handle that is set but unusable is told as no link at all, not as a return to standard
    // input and output.
    Put(io, "none: NEXTLOGON_SOCKET ");
    PutQuoted(io, socket.value);
    Put(io, " is not a handle's number");
  }
  EndLine(io);
  ReportTelnet(io, settings);
  Put(io, "  banner's pause: ");
  PutNumber(io, settings.pause_ms);
  Put(io, " ms");
  PutCountSource(io, "NEXTLOGON_PAUSE_MS", settings.pause, "milliseconds");
  EndLine(io);
  Put(io, "  STATUS.DAT looked for: in the current directory");
  if (settings.path.empty()) {
    Put(io, " only (PATH not set)");
  } else {
    Put(io, ", then along PATH ");
    PutQuoted(io, settings.path);
  }
  EndLine(io);
  Put(io, settings.locale_utf8 ? "  this report: the board's texts in UTF-8"
                               : "  this report: the board's texts as stored");
  // A null name means that none of the three variables is set; otherwise it is the variable the
  // choice was taken from, quoted with its value.
  if (settings.locale_name == nullptr) {
    Put(io, " (LC_ALL, LC_CTYPE and LANG not set)");
  } else {
    Put(io, " (");
    Put(io, settings.locale_name);
    Put(io, " ");
    PutQuoted(io, settings.locale);
    Put(io, ")");
  }
  EndLine(io);
}

void ReportOutcome(RunContext& io, const DoorState& door, const CheckOutcome& o, size_t reached) {
  Put(io, "Outcome");
  EndLine(io);
  // No failure point means that the steps went through to the prompt, so the number of entries and
  // the record are both settled.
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
  PutNumber(io, o.error);
  Put(io, " at ");
  Put(io, o.point->location);
  // kReachedPrompt equals the number of steps, one past the last index of kRunSteps, so this test
  // keeps the lookup inside the table.
  if (reached < kReachedPrompt) {
    Put(io, ", ");
    Put(io, kRunSteps[reached].words);
  }
  EndLine(io);
  Put(io, "  the caller would see: ");
  // Line ends inside the message would break the report's layout; PutShown turns a carriage return
  // and line feed into ^M^J and keeps it on one line.
  PutShown(io, o.report);
  EndLine(io);
  Put(io, "  the console would show: ");
  PutShown(io, o.console_line);
  EndLine(io);
}

}  // namespace

StepOutcome WriteCheckReport(DoorState& door, const MenuListNotes& notes, const CheckOutcome& o) {
  RunContext& io = door.io;
  // Worked out once and given to the sections, so that they agree on where a run would end.
  size_t reached = o.point != nullptr ? PlaceInRun(*o.point) : kReachedPrompt;
  if (door.DropGiven) {
    Put(io,
        "nextlogon --check: what a run for the drop file's caller would find; nothing is "
        "written");
  } else {
    Put(io, "nextlogon --check: what a run for record ");
    PutNumber(io, door.RecordNumber);
    Put(io, " would find; nothing is written");
  }
  EndLine(io);
  // A word left out is no mistake and gets no remark; one that is not a number is quoted, since
  // the report is then about record 0 and perhaps not the record the sysop meant.
  if (!door.DropGiven && !door.RecordWordIsNumber && door.RecordWord.size() > 0) {
    Put(io, "  ");
    PutQuoted(io, door.RecordWord.view());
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
  ReportSettings(io, door.Settings);
  EndLine(io);
  ReportOutcome(io, door, o, reached);
  // The sections return nothing, so a failed write or a stop kept by NoteStop comes out only
  // through the outcome taken below. Delivering first lets a failure to send the last of the
  // report count too.
  DeliverOutput(io);
  return TakeOutcome(io, kWriteCheckReport);
}

}  // namespace nextlogon
