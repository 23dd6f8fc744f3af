/*
 * Finds a board's drop file, reads it into a DropFile and checks that the user record picked by
 * its number belongs to the caller it names. FindDropFile leaves the full name in drop.name, which
 * ReadDropFile opens, so it has to run first; ProveCaller needs the names that ReadDropFile fills
 * in. The bytes are split into line views, the first line decides the form, and that form's parser
 * takes fields by line number, stopping at the first bad one. Complaints are built in drop.why, so
 * the DropFile must outlive the reporting of a failure.
 */
#include "boardfiles/drop_file.h"

#include <cstring>

#include "boardfiles/paths.h"
#include "boardfiles/user_list.h"
#include "host/ascii.h"
#include "host/errors.h"
#include "support/words.h"

namespace nextlogon {
namespace {

// The words of a failure, put together in the drop file's own buffer so
// that they live as long as the ending needs them.
struct Why {
  char* text;
  size_t capacity;
  // Stays at or below capacity, with text[size] the ending 0 after each Add.
  size_t size;

  // One byte is kept back for the ending 0, so 191 of the 192 hold words. Making a Why wipes
  // whatever drop.why held before.
  explicit Why(DropFile& drop) : text(drop.why), capacity(sizeof drop.why - 1), size(0) {
    text[0] = 0;
  }
  void Add(std::string_view s) {
    // Words that do not fit are cut without an error, so a long quoted text can push out its
    // closing quote and the reason after it.
    size_t n = s.size() < capacity - size ? s.size() : capacity - size;
    if (n > 0) std::memcpy(text + size, s.data(), n);
    size += n;
    text[size] = 0;
  }
  void AddNumber(int64_t n) {
    char room[24];
    char* end = room + sizeof room;
    // The digits are laid against the end of the room and the start comes back; 24 bytes hold the
    // longest int64_t, 19 digits and a sign.
    char* start = FormatDecimal(n, end);
    Add(std::string_view(start, static_cast<size_t>(end - start)));
  }
  // A line may hold any byte; the console must not be steered by one.
  void AddQuoted(std::string_view s) {
    Add("\"");
    for (char ch : s) {
      char shown[4];
      // One byte may be shown as several characters, up to the four there is room for, so a quoted
      // text can be longer than the line it came from.
      Add(std::string_view(shown, ConsoleSafeByte(ch, shown)));
    }
    Add("\"");
  }
  // "line N, LABEL: ", where every complaint about a line starts.
  void AddLine(int n, const char* label) {
    Add("line ");
    AddNumber(n);
    Add(", ");
    Add(label);
    Add(": ");
  }
};

// More lines than either form has are never looked at.
constexpr int kMaxLines = 64;

// The views point into the bytes given to SplitLines and are good only while those stay in place.
struct Lines {
  std::string_view line[kMaxLines];
  int count;
};

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// Lines end in CR LF, or LF alone where the board wrote the file on a
// system whose lines end so; a byte 26 ends the data as a DOS editor left
// it.
void SplitLines(std::string_view bytes, Lines* lines) {
  size_t stop = bytes.find('\x1a');
  if (stop != std::string_view::npos) bytes = bytes.substr(0, stop);
  lines->count = 0;
  // A last line without a line feed still counts, and a line feed at the very end adds no empty
  // line after it: "A\nB" and "A\nB\n" both give two. Empty lines in between are kept, since
  // fields are found by line number.
  while (!bytes.empty() && lines->count < kMaxLines) {
    size_t end = bytes.find('\n');
    std::string_view line = bytes.substr(0, end);
    bytes.remove_prefix(end == std::string_view::npos ? bytes.size() : end + 1);
    // The CR goes first because blanks may stand before it: "JOE  \r" becomes "JOE".
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    while (!line.empty() && IsBlank(line.back())) line.remove_suffix(1);
    lines->line[lines->count++] = line;
  }
}

// One field's reading: the line it is on and what the sysop is told it is.
struct Field {
  const Lines& lines;
  DropFile& drop;
  int* number;

  // Counted from 1 as in the header's tables; the caller has checked that the file has that many
  // lines.
  std::string_view At(int n) const { return lines.line[n - 1]; }

  // Returns false every time, so that a reader can return its result directly.
  bool Fail(int error, int n, const char* label, std::string_view text, const char* words) {
    Why why(drop);
    why.AddLine(n, label);
    why.AddQuoted(text);
    why.Add(" ");
    why.Add(words);
    *number = error;
    return false;
  }

  // Decimal digits with an optional "-": a board writes nothing else there.
  bool Number(int n, const char* label, int64_t min, int64_t max, int64_t* value) {
    std::string_view text = At(n);
    std::string_view digits = text;
    while (!digits.empty() && IsBlank(digits.front())) digits.remove_prefix(1);
    bool negative = !digits.empty() && digits.front() == '-';
    if (negative) digits.remove_prefix(1);
    // Eighteen digits stay below 10^18, well inside int64_t, so the sum below cannot overflow and
    // needs no check at each step. Leading zeros count towards the 18.
    if (digits.empty() || digits.size() > 18) {
      return Fail(kInvalidNumber, n, label, text, "is no number");
    }
    int64_t v = 0;
    for (char c : digits) {
      if (c < '0' || c > '9') return Fail(kInvalidNumber, n, label, text, "is no number");
      v = v * 10 + (c - '0');
    }
    if (negative) v = -v;
    // A well-formed number out of range gets a different error from text that is no number: on the
    // node line "-3" gives kShortRead, "x3" kInvalidNumber.
    if (v < min || v > max) {
      Why why(drop);
      why.AddLine(n, label);
      why.AddNumber(v);
      why.Add(" is not from ");
      why.AddNumber(min);
      why.Add(" to ");
      why.AddNumber(max);
      *number = kShortRead;
      return false;
    }
    *value = v;
    return true;
  }

  bool Number32(int n, const char* label, int64_t min, int32_t* value) {
    int64_t v = 0;
    // With INT32_MAX as the upper bound the cast below loses nothing. On failure the value is left
    // as it was.
    if (!Number(n, label, min, INT32_MAX, &v)) return false;
    *value = static_cast<int32_t>(v);
    return true;
  }

  // A name is text: a control byte in it is a damaged file, not a name.
  bool Name(int n, const char* label, bool may_be_empty, Text* out) {
    std::string_view text = At(n);
    for (char ch : text) {
      unsigned char c = static_cast<unsigned char>(ch);
      // Bytes from 128 up pass, as names may hold letters outside ASCII. A tab inside the name is
      // refused, though tabs at its end were already stripped.
      if (c < 32 || c == 127) {
        return Fail(kShortRead, n, label, text, "holds a control byte: it is no name");
      }
    }
    if (text.size() > Text::kCapacity) {
      // Quoting the first 40 characters leaves room in drop.why for the words that follow; the
      // whole line would fill it.
      return Fail(kShortRead, n, label, text.substr(0, 40), "... is longer than 255 characters");
    }
    // Blanks at the end are gone by now, so a line of nothing but blanks counts as empty.
    if (text.empty() && !may_be_empty) return Fail(kShortRead, n, label, text, "is empty");
    out->assign(text);
    return true;
  }
};

bool TooFewLines(DropFile& drop, int* number, int have, const char* wants) {
  Why why(drop);
  why.Add("the file has ");
  why.AddNumber(have);
  why.Add(have == 1 ? " line; " : " lines; ");
  why.Add(wants);
  *number = kShortRead;
  return false;
}

bool ParseDoor32(const Lines& lines, DropFile& drop, int* number) {
  if (lines.count < 11) return TooFewLines(drop, number, lines.count, "DOOR32.SYS has 11");
  Field f{lines, drop, number};
  int64_t comm = 0;
  int64_t emulation = 0;
  int32_t record = 0;
  // The chain stops at the first line that fails, so drop.why tells of that one. Fields before it
  // may already be stored, which is why a DropFile is not to be used after a false.
  if (!f.Number(1, "the comm type", 0, 2, &comm) ||
      !f.Number(2, "the comm or socket handle", -1, INT64_MAX / 10, &drop.handle) ||
      !f.Number32(5, "the user's record", 1, &record) ||
      !f.Name(6, "the user's real name", false, &drop.real_name) ||
      !f.Name(7, "the user's alias", true, &drop.alias) ||
      !f.Number(9, "the minutes left", 0, INT64_MAX / 10, &drop.minutes_left) ||
      !f.Number(10, "the emulation", 0, 4, &emulation) ||
      !f.Number32(11, "the node", 0, &drop.node)) {
    return false;
  }
  drop.form = DropForm::kDoor32;
  drop.comm_type = static_cast<int32_t>(comm);
  drop.record = record;
  // The form has no seconds line; -1 makes TimeLeftBound fall back on the minutes.
  drop.seconds_left = -1;
  drop.ansi = emulation != 0;
  return true;
}

// "COMn:", the colon left off by some boards; n is 0 for a local call.
bool PortNumber(std::string_view text, int64_t* port) {
  // Four characters are the least that can hold a port, but "COM:" has four as well and is caught
  // below, once its colon is gone.
  if (text.size() < 4 || !SameAsciiLetters(text.substr(0, 3), "COM")) return false;
  text.remove_prefix(3);
  if (text.back() == ':') text.remove_suffix(1);
  // Three digits at most: "COM12:" gives 12, "COM1234" is refused.
  if (text.empty() || text.size() > 3) return false;
  *port = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    *port = *port * 10 + (c - '0');
  }
  return true;
}

bool ParseDoorSys(const Lines& lines, DropFile& drop, int* number) {
  Field f{lines, drop, number};
  int64_t port = 0;
  // Tested before the line count, so a damaged first line is named even in a file that is also too
  // short.
  if (!PortNumber(f.At(1), &port)) {
    return f.Fail(kShortRead, 1, "the port", f.At(1), "is not COMn:");
  }
  if (lines.count < 31) return TooFewLines(drop, number, lines.count, "DOOR.SYS has 31 or 52");
  const bool long_form = lines.count >= 52;
  int32_t record = 0;
  if (!f.Number32(4, "the node", 0, &drop.node) ||
      !f.Name(10, "the user's full name", false, &drop.real_name) ||
      !f.Number(18, "the seconds left", 0, INT64_MAX / 10, &drop.seconds_left) ||
      !f.Number(19, "the minutes left", 0, INT64_MAX / 10, &drop.minutes_left) ||
      !f.Number32(26, "the user's record", 1, &record) ||
      (long_form && !f.Name(36, "the user's alias", true, &drop.alias))) {
    return false;
  }
  std::string_view graphics = f.At(20);
  if (SameAsciiLetters(graphics, "GR") || SameAsciiLetters(graphics, "RIP")) {
    drop.ansi = true;
  } else if (SameAsciiLetters(graphics, "NG") || SameAsciiLetters(graphics, "7E")) {
    drop.ansi = false;
  } else {
    return f.Fail(kShortRead, 20, "the graphics", graphics, "is not GR, NG, 7E or RIP");
  }
  if (!long_form) drop.alias.assign("");
  drop.form = long_form ? DropForm::kDoorSys52 : DropForm::kDoorSys31;
  drop.record = record;
  // COM0 is a local call, so it gets the same 0 that DOOR32.SYS uses for local; any other port
  // counts as 1.
  drop.comm_type = port == 0 ? 0 : 1;
  drop.handle = 0;
  return true;
}

}  // namespace

bool ParseDropFile(std::string_view bytes, DropFile& drop, int* number) {
  Lines lines;
  SplitLines(bytes, &lines);
  drop.why[0] = 0;
  drop.alias.assign("");
  if (lines.count == 0) return TooFewLines(drop, number, 0, "a drop file has 11 or more");
  // DOOR.SYS starts with its port; DOOR32.SYS with a digit, its comm type.
  const std::string_view first = lines.line[0];
  // Three letters are enough to choose the form, so "COMX" is reported as a bad port. Every other
  // first line is read as DOOR32.SYS, where text that is no number fails as the comm type.
  if (first.size() >= 3 && SameAsciiLetters(first.substr(0, 3), "COM")) {
    return ParseDoorSys(lines, drop, number);
  }
  return ParseDoor32(lines, drop, number);
}

StepOutcome FindDropFile(RunContext& io, std::string_view given, DropFile& drop) {
  Host& host = *io.host;
  drop.name.Clear();
  drop.in_folder = false;
  HostPath candidate;
  candidate.Clear();
  candidate.Add(given);
  // The host is handed a C string, which would end at a NUL inside the name and so mean a
  // different path.
  if (candidate.too_long || given.find('\0') != std::string_view::npos) {
    SetIoError(io, kPathNotFound, candidate.too_long ? "File name too long" : "Invalid file name",
               given);
    return TakeOutcome(io, kFindDropFile);
  }
  HostPath found;
  EntryKind kind = EntryKind::kMissing;
  SetIoResult(io, host.Lookup(candidate.text, &kind, found.text, sizeof found.text), given);
  if (io.status.pending()) return TakeOutcome(io, kFindDropFile);
  if (kind == EntryKind::kDirectory) {
    drop.in_folder = true;
    const std::string_view folder = given;
    // The order is the preference: with both files in the folder DOOR32.SYS wins. A directory or
    // other entry of that name is passed over, and kind keeps the answer for the last name tried.
    for (const char* base : {kDoor32Name, kDoorSysName}) {
      PathCandidate(host.PathStyleInUse(), folder, base, &candidate);
      kind = EntryKind::kMissing;
      if (candidate.too_long) SetIoError(io, kPathNotFound, "File name too long", folder);
      if (io.status.pending()) return TakeOutcome(io, kFindDropFile);
      SetIoResult(io, host.Lookup(candidate.text, &kind, found.text, sizeof found.text),
                  candidate.view());
      if (io.status.pending()) return TakeOutcome(io, kFindDropFile);
      if (kind == EntryKind::kFile) break;
    }
    if (kind != EntryKind::kFile) {
      SetIoError(io, kFileNotFound, "the folder holds neither DOOR32.SYS nor DOOR.SYS", folder);
      return TakeOutcome(io, kFindDropFile);
    }
  } else if (kind != EntryKind::kFile) {
    SetIoError(io, kFileNotFound,
               kind == EntryKind::kOther ? "not a regular file" : DefaultReason(kFileNotFound),
               given);
    return TakeOutcome(io, kFindDropFile);
  }
  // Lookup was given just the character buffer, so the size must be set here before view() is
  // used.
  found.size = std::strlen(found.text);
  SetIoResult(io, FullName(host, found.view(), &drop.name), found.view());
  return TakeOutcome(io, kFindDropFile);
}

StepOutcome ReadDropFile(RunContext& io, DropFile& drop) {
  Host& host = *io.host;
  const char* name = drop.name.text;
  // Measured first: a file of gigabytes is refused without being read.
  uint64_t size = 0;
  SetIoResult(io, host.FileSize(name, &size), name);
  if (io.status.pending()) return TakeOutcome(io, kReadDropFile);
  // Static, so a second call overwrites the bytes of the first.
  static char bytes[kDropFileLimit + 1];
  size_t have = 0;
  if (size <= kDropFileLimit) {
    int handle = -1;
    SetIoResult(io, host.Open(name, Access::kReadOnly, &handle), name);
    if (io.status.pending()) return TakeOutcome(io, kReadDropFile);
    // One byte past the limit is asked for: a file that grew meanwhile is
    // as big as one that was big from the start.
    while (have < sizeof bytes) {
      size_t done = 0;
      // A read may bring less than was asked for, so each one goes on from the offset reached so
      // far, until one brings nothing.
      HostResult r = host.Read(handle, have, bytes + have, sizeof bytes - have, &done);
      if (!r.ok()) {
        // The result of this close is dropped so that the read's own error is the one reported.
        host.Close(handle);
        SetIoResult(io, r, name);
        if (io.status.pending()) return TakeOutcome(io, kReadDropFile);
      }
      if (done == 0) break;
      have += done;
    }
    SetIoResult(io, host.Close(handle), name);
    if (io.status.pending()) return TakeOutcome(io, kReadDropFile);
  }
  // The first test is for a file measured as too big, which was never opened; the second for one
  // that grew to 4097 bytes or more after it was measured.
  if (size > kDropFileLimit || have > kDropFileLimit) {
    Why why(drop);
    why.Add("the file is more than ");
    why.AddNumber(kDropFileLimit);
    why.Add(" bytes: no drop file is that big");
    SetIoError(io, kShortRead, drop.why, name);
    return TakeOutcome(io, kReadDropFile);
  }
  int number = 0;
  if (!ParseDropFile(std::string_view(bytes, have), drop, &number)) {
    SetIoError(io, number, drop.why, name);
    return TakeOutcome(io, kReadDropFile);
  }
  return StepOutcome{};
}

StepOutcome ProveCaller(RunContext& io, DropFile& drop, const char* user_list,
                        int32_t record_number, std::string_view user_name) {
  if (SameUser(user_name, drop.real_name.view())) return StepOutcome{};
  // An empty alias names nobody; without the size test a record with a blank user name could match
  // it.
  if (drop.alias.size() > 0 && SameUser(user_name, drop.alias.view())) return StepOutcome{};
  // Another caller's record: the board's record number and the list
  // disagree (a list packed since the drop file was written, a wrong -D).
  Why why(drop);
  why.Add("the record holds ");
  why.AddQuoted(user_name);
  why.Add(", but the drop file names ");
  why.AddQuoted(drop.real_name.view());
  if (drop.alias.size() > 0) {
    why.Add(" (alias ");
    why.AddQuoted(drop.alias.view());
    why.Add(")");
  }
  SetIoError(io, kShortRead, drop.why, user_list, record_number);
  return TakeOutcome(io, kProveCaller);
}

}  // namespace nextlogon
