#include "support/runtime.h"

#include <cstring>

#include "support/text.h"

namespace nextlogon {

Runtime g_runtime;

namespace {

constexpr const char kOutputName[] = "standard output";
constexpr const char kInputName[] = "standard input";
constexpr const char kConsoleName[] = "the console";

bool IsSeparator(char c) { return static_cast<unsigned char>(c) <= 32; }

// Room for any number's digits and sign.
using NumberRoom = char[24];

// Decimal digits, a "-" before negative numbers, at least `min_digits`
// digits, written at the end of `room`.
std::string_view FormatNumber(int64_t n, NumberRoom& room, int min_digits = 1) {
  uint64_t magnitude = n < 0 ? 0 - static_cast<uint64_t>(n) : static_cast<uint64_t>(n);
  char* end = room + sizeof room;
  char* p = end;
  do {
    *--p = static_cast<char>('0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude != 0 || end - p < min_digits);
  if (n < 0) *--p = '-';
  return std::string_view(p, static_cast<size_t>(end - p));
}

// The report lines; they never come near its size.
struct Line {
  char text[2 * kMaxPath + 256];
  size_t size = 0;

  void Add(std::string_view s) {
    size_t n = s.size() < sizeof text - size ? s.size() : sizeof text - size;
    if (n == 0) return;
    std::memcpy(text + size, s.data(), n);
    size += n;
  }
  void AddNumber(int64_t n, int min_digits = 1) {
    NumberRoom room;
    Add(FormatNumber(n, room, min_digits));
  }
  // A name from a board file or the environment may hold any byte; the
  // sysop must see all of it, and a control byte must not steer the
  // console. Bytes 0 to 31 and 127 show as \xNN; everything else, a
  // backslash too, as it is, so that a drive-letter name reads as written.
  void AddVisible(std::string_view s) {
    static const char kHex[] = "0123456789abcdef";
    for (char ch : s) {
      unsigned char c = static_cast<unsigned char>(ch);
      if (c < 32 || c == 127) {
        const char escaped[4] = {'\\', 'x', kHex[c >> 4], kHex[c & 15]};
        Add(std::string_view(escaped, 4));
      } else {
        Add(std::string_view(&ch, 1));
      }
    }
  }
  std::string_view view() const { return std::string_view(text, size); }
};

// The file or stream a console line is about, with the system's words.
struct Concern {
  std::string_view name;  // shown whole; "?" when unknown
  const char* reason;     // `fallback` when the platform gave none
  const char* fallback;
  bool in_brackets;  // explains what happened rather than completing it
};

// Every line for the sysop's console has one shape:
//   nextlogon: WHAT[ NAME: REASON| (NAME: REASON)]ENDING
// e.g. "nextlogon: cannot open /bbs/USER.LST: Permission denied (error 5)",
// "nextlogon: the caller hung up (standard input: end of data); nothing
// written", "nextlogon: no reply from the caller in 300 s; nothing written".
Line ConsoleLine(std::string_view what, const Concern* concern, std::string_view ending) {
  Line line;
  line.Add("nextlogon: ");
  line.Add(what);
  if (concern != nullptr) {
    line.Add(concern->in_brackets ? " (" : " ");
    line.AddVisible(concern->name.empty() ? "?" : concern->name);
    line.Add(": ");
    line.Add(concern->reason != nullptr ? concern->reason : concern->fallback);
    if (concern->in_brackets) line.Add(")");
  }
  line.Add(ending);
  line.Add("\n");
  return line;
}

void StreamWrite(OutputStream& stream, const char* bytes, size_t size) {
  size_t done = 0;
  HostResult r = TheHost().Write(stream.info.handle, kStreamPosition, bytes, size, &done);
  if (r.number == kBreakRequested && done < size) {
    // A break ends the run, but what was pending is delivered first: once,
    // so only what the cut-short write had not sent yet.
    size_t rest = 0;
    TheHost().Write(stream.info.handle, kStreamPosition, bytes + done, size - done, &rest);
  }
  if (!r.ok()) {
    SetIoError(r, &stream == &g_runtime.console ? kConsoleName : kOutputName);
  }
}

void Deliver(OutputStream& stream) {
  if (!stream.bound || stream.used == 0) return;
  uint8_t used = stream.used;
  stream.used = 0;
  StreamWrite(stream, stream.buffer, used);
}

// The last words of a run, past any buffer; a failure then changes nothing.
void WriteLast(const OutputStream& stream, std::string_view text) {
  size_t done = 0;
  if (stream.bound) {
    TheHost().Write(stream.info.handle, kStreamPosition, text.data(), text.size(), &done);
  }
}

// ---- the line rules

// The next byte, or -1 at the end of the data or after a failed read.
int Peek(LineInput& in) {
  if (in.position < in.filled) return static_cast<unsigned char>(in.buffer[in.position]);
  if (in.data_ended || g_runtime.io_result != 0) return -1;
  size_t got = 0;
  HostResult r = TheHost().Read(in.handle, kStreamPosition, in.buffer, sizeof in.buffer, &got);
  if (!r.ok()) {
    SetIoError(r, in.name);
    return -1;
  }
  if (got == 0) {
    in.data_ended = true;
    return -1;
  }
  in.position = 0;
  in.filled = static_cast<uint8_t>(got);
  // Byte 26 is looked for once per block, not once per line.
  const void* eof = std::memchr(in.buffer, 26, got);
  in.stop = static_cast<uint8_t>(eof != nullptr ? static_cast<const char*>(eof) - in.buffer
                                                : static_cast<ptrdiff_t>(got));
  return static_cast<unsigned char>(in.buffer[0]);
}

// SettleBufferedLineFeed, reading the byte when it is not there yet.
void SettleLineFeed(LineInput& in) {
  if (SettleBufferedLineFeed(in)) return;
  in.skip_line_feed = false;
  int c = Peek(in);
  if (c == 10 || (c == 0 && in.caller)) ++in.position;
}

bool CheckOpen(LineInput& in) {
  if (in.open) return true;
  SetIoError(103, "file not open", in.name);
  return false;
}

}  // namespace

void ResetRuntime(const CommandLine& command_line) {
  g_runtime = Runtime{};
  InitRuntime(command_line);
}

void InitRuntime(const CommandLine& command_line) {
  g_runtime.command_line = command_line;
  g_runtime.io_record = kNoRecord;
  g_runtime.out = &g_runtime.console;
  g_runtime.input.name = kInputName;
}

std::string_view GetEnvValue(std::string_view name, PathStyle style) {
  char wanted[31];
  size_t n = name.size() < sizeof wanted ? name.size() : sizeof wanted;
  char** envp = g_runtime.command_line.envp;
  if (envp == nullptr) return std::string_view();
  // The name is upper-cased only once an entry may be it.
  const char first = n != 0 ? UpperLetter(name[0]) : '\0';
  size_t upper = 0;
  for (size_t e = 0; envp[e] != nullptr; ++e) {
    const char* entry = envp[e];
    // In either style a name that is wanted starts with the same letter,
    // but for case: most entries go without a look for their "=".
    if (n != 0 && UpperLetter(entry[0]) != first) continue;
    for (; upper < n; ++upper) wanted[upper] = UpperLetter(name[upper]);
    const char* equals = std::strchr(entry, '=');
    if (equals != nullptr &&
        EnvNameIs(style, std::string_view(entry, static_cast<size_t>(equals - entry)),
                  std::string_view(wanted, n))) {
      return std::string_view(equals + 1);
    }
  }
  return std::string_view();
}

unsigned GetEnvCount(std::string_view name, PathStyle style, unsigned fallback) {
  std::string_view value = GetEnvValue(name, style);
  if (value.empty()) return fallback;
  ParsedNumber n = ParseNumber(value);
  return n.ok && n.value >= 0 ? static_cast<unsigned>(n.value) : fallback;
}

// ---- command line

Text ArgWord(int n) {
  Text word = MakeText("");
  const CommandLine& cl = g_runtime.command_line;
  int seen = 0;
  int pieces = cl.tail != nullptr ? 1 : cl.argc - 1;
  for (int i = 0; i < pieces; ++i) {
    const char* p = cl.tail != nullptr ? cl.tail : cl.argv[i + 1];
    if (p == nullptr) break;
    while (*p != 0) {
      while (*p != 0 && IsSeparator(*p)) ++p;
      if (*p == 0) break;
      const char* start = p;
      while (*p != 0 && !IsSeparator(*p)) ++p;
      if (++seen == n) {
        word.assign(std::string_view(start, static_cast<size_t>(p - start)));
        return word;
      }
    }
  }
  return word;
}

ParsedNumber ParseNumber(std::string_view text) {
  const ParsedNumber kError = {0, false};
  size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
    negative = text[i] == '-';
    ++i;
  }
  uint32_t value = 0;
  if (i < text.size() && text[i] == '$') {
    ++i;
    if (i == text.size()) return kError;
    for (; i < text.size(); ++i) {
      char c = text[i];
      uint32_t digit;
      if (c >= '0' && c <= '9') {
        digit = static_cast<uint32_t>(c - '0');
      } else if (c >= 'A' && c <= 'F') {
        digit = static_cast<uint32_t>(c - 'A' + 10);
      } else if (c >= 'a' && c <= 'f') {
        digit = static_cast<uint32_t>(c - 'a' + 10);
      } else {
        return kError;
      }
      if (value > 0x0FFFFFFFu) return kError;
      value = (value << 4) | digit;
    }
  } else {
    if (i == text.size()) return kError;
    for (; i < text.size(); ++i) {
      char c = text[i];
      if (c < '0' || c > '9') return kError;
      uint64_t next = uint64_t{value} * 10 + static_cast<uint32_t>(c - '0');
      if (next > 2147483647u) return kError;
      value = static_cast<uint32_t>(next);
    }
  }
  if (negative) value = 0u - value;
  return ParsedNumber{static_cast<int32_t>(value), true};
}

// ---- failure

void SetIoError(int number, const char* reason, std::string_view name, int64_t record) {
  if (g_runtime.io_result != 0) return;
  g_runtime.io_result = number;
  g_runtime.io_reason = reason;
  g_runtime.io_name = name;
  g_runtime.io_record = record;
}

void SetIoError(const HostResult& result, std::string_view name, int64_t record) {
  if (!result.ok()) SetIoError(result.number, result.reason, name, record);
}

void SetEarlyEnd(int exit_code, std::string_view echo) {
  g_runtime.early_exit_code = exit_code;
  g_runtime.break_echo = echo;
  TheHost().SetBreakEnding(exit_code, echo.data(), echo.size());
}

void EndOnIoError(const FailurePoint& point) {
  int n = g_runtime.io_result;
  if (n == kBreakRequested) EndOnBreak();
  if (n == kHungUp) EndOnHangUp();
  if (n == kIdleTimeout) EndOnIdle();
  RunError(n, point);
}

void RunError(int number, const FailurePoint& point) {
  Runtime& rt = g_runtime;
  rt.io_result = 0;

  // Both lines name the failure that ends the run, whatever delivering
  // the rest may meet.
  Line report;
  report.Add("Runtime error ");
  report.AddNumber(number, 3);
  report.Add(" at ");
  report.Add(point.location);
  report.Add(".");

  // The sysop's own line, for the local console only.
  Line what;
  what.Add(point.action);
  if (rt.io_record != kNoRecord) {
    what.Add(" record ");
    what.AddNumber(rt.io_record);
    what.Add(" of");
  }
  Line ending;
  ending.Add(" (error ");
  ending.AddNumber(number);
  ending.Add(")");
  const Concern concern = {rt.io_name, rt.io_reason, "failed", false};
  Line line = ConsoleLine(what.view(), &concern, ending.view());
  if (rt.failure_report != nullptr) {
    FailureReport hand_over = rt.failure_report;
    rt.failure_report = nullptr;  // a failure while it reports ends the plain way
    std::string_view without_end = line.view();
    without_end.remove_suffix(1);
    hand_over(rt.failure_context, number, point, report.view(), without_end);
    ExitProcess(number);
  }

  // What the caller was already sent goes first, as far as it still can.
  if (!rt.console.bound) BindConsole();
  Deliver(*rt.out);

  // The report belongs to the caller's side whatever failed, even before
  // the streams are bound (a full console before them).
  report.Add("\r\n");
  StreamInfo output = rt.output.info;
  if (rt.output.bound || TheHost().OpenStandard(StandardStream::kOutput, &output).ok()) {
    size_t done = 0;
    TheHost().Write(output.handle, kStreamPosition, report.text, report.size, &done);
  }

  // On the console only when it can take it.
  WriteLast(rt.console, line.view());
  ExitProcess(number);
}

void EndOnBreak() {
  Runtime& rt = g_runtime;
  rt.io_result = 0;
  if (!rt.break_echo.empty()) WriteLast(rt.console, rt.break_echo);
  Deliver(*rt.out);
  ExitProcess(rt.early_exit_code);
}

void EndOnHangUp() {
  Runtime& rt = g_runtime;
  // The console may not be bound yet: nothing may have been shown there.
  if (!rt.console.bound) BindConsole();
  const Concern concern = {rt.io_name, rt.io_reason, "gone", true};
  WriteLast(rt.console, ConsoleLine("the caller hung up", &concern, "; nothing written").view());
  ExitProcess(rt.early_exit_code);
}

void EndOnIdle() {
  Runtime& rt = g_runtime;
  rt.io_result = 0;
  Deliver(*rt.out);
  WriteLast(*rt.out, "\r\nNo reply in time: back to the board.\r\n");
  Line what;
  what.Add("no reply from the caller in ");
  what.AddNumber(rt.idle_seconds);
  what.Add(" s");
  WriteLast(rt.console, ConsoleLine(what.view(), nullptr, "; nothing written").view());
  ExitProcess(rt.early_exit_code);
}

void EndRun(int code) {
  // What is still held is delivered as the stream closes; a failure then
  // is not reported and does not change the exit code.
  Deliver(*g_runtime.out);
  ExitProcess(code);
}

// ---- streams

void BindConsole() {
  OutputStream& c = g_runtime.console;
  HostResult r = TheHost().OpenStandard(StandardStream::kConsole, &c.info);
  if (!r.ok()) {
    SetIoError(r, kConsoleName);
    return;
  }
  c.info.character_device = true;  // the console is never buffered
  c.bound = true;
  c.used = 0;
}

void BindStandardStreams(const FailurePoint& output_point, const FailurePoint& input_point) {
  Runtime& rt = g_runtime;
  HostResult r = TheHost().OpenStandard(StandardStream::kOutput, &rt.output.info);
  SetIoError(r, kOutputName);
  CheckIo(output_point);
  Deliver(*rt.out);
  rt.output.bound = true;
  rt.output.used = 0;
  rt.out = &rt.output;

  StreamInfo in_info;
  r = TheHost().OpenStandard(StandardStream::kInput, &in_info);
  SetIoError(r, kInputName);
  CheckIo(input_point);
  rt.input.handle = in_info.handle;
  rt.input.open = true;
  rt.input.caller = true;
}

void PutInBlocks(std::string_view text) {
  OutputStream& s = *g_runtime.out;
  if (!s.bound) {
    SetIoError(103, "file not open", kOutputName);
    return;
  }
  while (!text.empty() && g_runtime.io_result == 0) {
    size_t room = sizeof s.buffer - s.used;
    size_t n = text.size() < room ? text.size() : room;
    std::memcpy(s.buffer + s.used, text.data(), n);
    s.used = static_cast<uint8_t>(s.used + n);
    text.remove_prefix(n);
    if (s.used == sizeof s.buffer) Deliver(s);
  }
}

void PutNumber(int64_t n) {
  NumberRoom room;
  Put(FormatNumber(n, room));
}

void DeliverStatement(const FailurePoint& point) {
  OutputStream& s = *g_runtime.out;
  if (s.info.character_device && g_runtime.io_result == 0) Deliver(s);
  CheckIo(point);
}

void DeliverOutput() { Deliver(*g_runtime.out); }

char* AppendNumber(char* at, int64_t n) {
  // A screen's numbers are its entries': one digit or two.
  if (n >= 0 && n < 10) {
    *at = static_cast<char>('0' + n);
    return at + 1;
  }
  if (n >= 10 && n < 100) {
    at[0] = static_cast<char>('0' + n / 10);
    at[1] = static_cast<char>('0' + n % 10);
    return at + 2;
  }
  NumberRoom room;
  std::string_view digits = FormatNumber(n, room);
  std::memcpy(at, digits.data(), digits.size());
  return at + digits.size();
}

void WriteEachStatement(const StatementRun& run, size_t count, const FailurePoint& point) {
  OutputStream& s = *g_runtime.out;
  size_t start = 0;
  for (size_t i = 0; i < count; ++i) {
    std::string_view statement(run.bytes + start, run.ends[i] - start);
    start = run.ends[i];
    // A statement that fits one block, with nothing pending before it, is
    // one write call of its own either way: it is sent from the run.
    if (s.bound && s.used == 0 && g_runtime.io_result == 0 && statement.size() <= sizeof s.buffer) {
      if (!statement.empty()) StreamWrite(s, statement.data(), statement.size());
      CheckIo(point);
      continue;
    }
    Put(statement);
    EndWrite(point);
  }
}

Text ReadReply(size_t capacity, const FailurePoint& prompt, const FailurePoint& reply) {
  // The caller must see the prompt that the reply answers.
  DeliverOutput();
  CheckIo(prompt);
  LineInput& in = g_runtime.input;
  if (in.open) {
    bool ended = AtEnd(in);
    CheckIo(reply);
    // A caller who has gone can never answer; waiting would spin for ever.
    if (ended) {
      SetIoError(kHungUp, in.data_ended ? "end of data" : "byte 26, the end of the data", in.name);
      EndOnHangUp();
    }
  }
  Text line = ReadLine(in, capacity);
  CheckIo(reply);
  return line;
}

void SetReplyIdleLimit(unsigned seconds) {
  g_runtime.idle_seconds = seconds;
  TheHost().SetInputIdleLimit(seconds);
}

void HoldBreaks(bool hold) { TheHost().HoldBreaks(hold); }

// ---- line files

Text ReadLine(LineInput& in, size_t capacity) {
  Text line;
  line.length = static_cast<uint8_t>(
      ReadLineInto(in, line.chars, capacity < Text::kCapacity ? capacity : Text::kCapacity));
  return line;
}

size_t ReadLineBlockwise(LineInput& in, char* chars, size_t capacity) {
  if (!CheckOpen(in)) return 0;
  SettleLineFeed(in);
  // The line's characters a buffer at a time, up to its carriage return or
  // a byte 26; those beyond the capacity are skipped. What a check tells
  // the sysop (lines, a line cut short) is counted only where the reading
  // branches anyway, so that a run pays next to nothing for it. The
  // characters are copied last: a copy could be to anywhere, so what is
  // read from the input after it would have to be read again.
  size_t have = 0;
  while (Peek(in) >= 0) {
    // The reading never passes a byte 26: `stop` is at or after `position`.
    size_t position = in.position;
    const char* start = in.buffer + position;
    size_t before_stop = in.stop - position;
    const char* cr = static_cast<const char*>(std::memchr(start, 13, before_stop));
    size_t length = cr != nullptr ? static_cast<size_t>(cr - start) : before_stop;
    size_t take = length < capacity - have ? length : capacity - have;
    if (take != length) in.cut_line = in.lines;
    if (cr != nullptr) {
      in.position = static_cast<uint8_t>(position + length + 1);
      in.skip_line_feed = true;
      ++in.lines;
      std::memcpy(chars + have, start, take);
      return have + take;
    }
    in.position = static_cast<uint8_t>(position + length);
    bool at_eof_byte = in.stop != in.filled;
    std::memcpy(chars + have, start, take);
    have += take;
    if (at_eof_byte) break;
    // The line goes on in the next block.
  }
  // Byte 26 or the data's end: a line only when it holds characters.
  if (have != 0) ++in.lines;
  return have;
}

bool AtEndBlockwise(LineInput& in) {
  if (!CheckOpen(in)) return true;
  SettleLineFeed(in);
  int c = Peek(in);
  return c < 0 || c == 26;
}

namespace {

// Names copied over from a drive-letter system often differ in case from
// what the board asks for; the entry that differs only in case stands in.
HostResult OpenMatching(char* name, Access access, int* handle) {
  HostResult r = TheHost().Open(name, access, handle);
  // Not found, or something other than a file under the exact name.
  if (r.number != 2 && r.number != 5) return r;
  char actual[kMaxPath];
  EntryKind kind = EntryKind::kMissing;
  HostResult look = TheHost().Lookup(name, &kind, actual, sizeof actual);
  if (!look.ok()) return look;
  if (kind != EntryKind::kFile || std::strcmp(actual, name) == 0) return r;
  std::memcpy(name, actual, std::strlen(actual) + 1);
  return TheHost().Open(name, access, handle);
}

bool CopyName(char* to, const char* from) {
  size_t n = std::strlen(from);
  if (n >= kMaxPath) {
    std::memcpy(to, from, kMaxPath - 1);
    to[kMaxPath - 1] = 0;
    return false;
  }
  std::memcpy(to, from, n + 1);
  return true;
}

}  // namespace

void OpenLineFile(LineFile& file, const char* name) {
  std::memset(&file.input, 0, sizeof file.input);
  file.input.name = file.name;
  if (!CopyName(file.name, name)) {
    SetIoError(3, "File name too long", file.name);
    return;
  }
  int handle = -1;
  HostResult r = OpenMatching(file.name, Access::kReadOnly, &handle);
  if (!r.ok()) {
    SetIoError(r, file.name);
    return;
  }
  file.input.handle = handle;
  file.input.open = true;
}

// ---- record files

void OpenRecordFile(RecordFile& file, const char* name, uint16_t record_size, Access access) {
  file.open = false;
  file.record = 0;
  file.record_size = record_size;
  if (!CopyName(file.name, name)) {
    SetIoError(3, "File name too long", file.name);
    return;
  }
  int handle = -1;
  bool ask_only = g_runtime.read_only && access == Access::kReadWrite;
  HostResult r = OpenMatching(file.name, ask_only ? Access::kReadOnly : access, &handle);
  if (r.ok() && ask_only) {
    // The name is the one found, a case variant included.
    r = TheHost().CanOpen(file.name, access);
    if (!r.ok()) TheHost().Close(handle);
  }
  if (!r.ok()) {
    SetIoError(r, file.name);
    return;
  }
  file.handle = handle;
  file.open = true;
}

void SeekRecord(RecordFile& file, int64_t record) {
  if (!file.open) {
    SetIoError(103, "file not open", file.name, record);
    return;
  }
  file.record = record;
}

namespace {

// Positions are computed in 64 bits: a record number never wraps around
// onto another caller's bytes.
bool RecordPosition(const RecordFile& file, uint64_t* position) {
  if (file.record < 0 || file.record > INT64_MAX / 65536) return false;
  *position = static_cast<uint64_t>(file.record) * file.record_size;
  return true;
}

constexpr const char kShortRecord[] = "the file ends before this record does";

}  // namespace

void ReadRecord(RecordFile& file, void* buffer) {
  if (!file.open) {
    SetIoError(103, "file not open", file.name, file.record);
    return;
  }
  uint64_t position;
  if (!RecordPosition(file, &position)) {
    SetIoError(100, kShortRecord, file.name, file.record);
    return;
  }
  char* p = static_cast<char*>(buffer);
  size_t have = 0;
  while (have < file.record_size) {
    size_t got = 0;
    HostResult r =
        TheHost().Read(file.handle, position + have, p + have, file.record_size - have, &got);
    if (!r.ok()) {
      SetIoError(r, file.name, file.record);
      return;
    }
    if (got == 0) {
      SetIoError(100, kShortRecord, file.name, file.record);
      return;
    }
    have += got;
  }
  ++file.record;
}

void WriteRecordPart(RecordFile& file, size_t offset, const void* bytes, size_t size) {
  if (!file.open) {
    SetIoError(103, "file not open", file.name, file.record);
    return;
  }
  uint64_t position;
  if (!RecordPosition(file, &position) || offset + size > file.record_size) {
    SetIoError(100, kShortRecord, file.name, file.record);
    return;
  }
  size_t done = 0;
  HostResult r = TheHost().Write(file.handle, position + offset, bytes, size, &done);
  if (!r.ok()) {
    SetIoError(r, file.name, file.record);
    return;
  }
  ++file.record;
}

void SyncRecordFile(RecordFile& file) {
  if (!file.open) {
    SetIoError(103, "file not open", file.name);
    return;
  }
  SetIoError(TheHost().Sync(file.handle), file.name);
}

void CloseRecordFile(RecordFile& file) {
  if (!file.open) {
    SetIoError(103, "file not open", file.name);
    return;
  }
  file.open = false;
  SetIoError(TheHost().Close(file.handle), file.name);
}

}  // namespace nextlogon
