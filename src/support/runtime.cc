#include "support/runtime.h"

#include <cstring>

namespace nextlogon {

Runtime g_runtime;

namespace {

constexpr StepInfo kSteps[] = {
    {"0001:0010", "cannot write the banner to"},           // ShowBanner
    {"0001:0020", "cannot bind"},                          // BindOutput
    {"0001:0030", "cannot bind"},                          // BindInput
    {"0002:0010", "cannot find"},                          // FindStatus
    {"0002:0020", "cannot open"},                          // OpenStatus
    {"0002:0030", "cannot read"},                          // ReadStatus
    {"0002:0040", "cannot close"},                         // CloseStatus
    {"0002:0050", "cannot open"},                          // OpenUserList
    {"0002:0060", "cannot read"},                          // ReadUserRecord
    {"0002:0090", "cannot open"},                          // OpenMenuList
    {"0002:00A0", "cannot read"},                          // ReadMenuList
    {"0001:0040", "cannot write the header to"},           // ShowHeader
    {"0001:0050", "cannot write the list of menus to"},    // ShowMenuList
    {"0001:0060", "cannot write the prompt to"},           // AskSelection
    {"0001:0070", "cannot read the caller's reply from"},  // ReadReply
    {"0001:0080", "cannot write the confirmation to"},     // ShowConfirmation
    {"0002:0070", "cannot write"},                         // WriteUserRecord
    {"0002:0080", "cannot save to disk"},                  // SyncUserList
    {"0003:0010", "cannot write the report to"},           // WriteCheckReport
};
static_assert(sizeof kSteps / sizeof kSteps[0] == static_cast<size_t>(Step::Count));

constexpr const char kOutputName[] = "standard output";
constexpr const char kInputName[] = "standard input";
constexpr const char kConsoleName[] = "the console";

bool IsSeparator(char c) { return static_cast<unsigned char>(c) <= 32; }

// Decimal digits, a "-" before negative numbers, at least `min_digits`
// digits, written backwards so that they end just before `end`; returns
// where they start (at most 21 characters before `end`).
char* FormatNumber(int64_t n, char* end, int min_digits = 1) {
  uint64_t magnitude = n < 0 ? 0 - static_cast<uint64_t>(n) : static_cast<uint64_t>(n);
  char* p = end;
  do {
    *--p = static_cast<char>('0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude != 0 || end - p < min_digits);
  if (n < 0) *--p = '-';
  return p;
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
    char digits[24];
    char* end = digits + sizeof digits;
    const char* start = FormatNumber(n, end, min_digits);
    Add(std::string_view(start, static_cast<size_t>(end - start)));
  }
  // A name from a board file or the environment may hold any byte; the
  // sysop must see all of it, and a control byte must not steer the
  // console. Bytes 0 to 31 and 127 show as \xNN, a backslash as two.
  void AddVisible(std::string_view s) {
    static const char kHex[] = "0123456789abcdef";
    for (char ch : s) {
      unsigned char c = static_cast<unsigned char>(ch);
      if (c == '\\') {
        Add("\\\\");
      } else if (c < 32 || c == 127) {
        const char escaped[4] = {'\\', 'x', kHex[c >> 4], kHex[c & 15]};
        Add(std::string_view(escaped, 4));
      } else {
        Add(std::string_view(&ch, 1));
      }
    }
  }
  std::string_view view() const { return std::string_view(text, size); }
};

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

// The line feed after a carriage return is skipped only when the next read
// or end test needs the next byte anyway, so nobody waits for a byte that an
// interactive caller has not sent.
void SettleLineFeed(LineInput& in) {
  if (!in.skip_line_feed) return;
  in.skip_line_feed = false;
  int c = Peek(in);
  // A telnet client sends a bare Enter as CR NUL.
  if (c == 10 || (c == 0 && in.caller)) ++in.position;
}

bool CheckOpen(LineInput& in) {
  if (in.open) return true;
  SetIoError(103, "file not open", in.name);
  return false;
}

}  // namespace

const StepInfo& DescribeStep(Step step) { return kSteps[static_cast<size_t>(step)]; }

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

void EndOnIoError(Step step) {
  int n = g_runtime.io_result;
  if (n == kBreakRequested) EndOnBreak();
  if (n == kHungUp) EndOnHangUp();
  if (n == kIdleTimeout) EndOnIdle();
  RunError(n, step);
}

void RunError(int number, Step step) {
  Runtime& rt = g_runtime;
  const StepInfo& info = DescribeStep(step);
  rt.io_result = 0;

  // Both lines name the failure that ends the run, whatever delivering
  // the rest may meet.
  Line report;
  report.Add("Runtime error ");
  report.AddNumber(number, 3);
  report.Add(" at ");
  report.Add(info.location);
  report.Add(".");

  // The sysop's own line, for the local console only.
  Line line;
  line.Add("nextlogon: ");
  line.Add(info.action);
  if (rt.io_record != kNoRecord) {
    line.Add(" record ");
    line.AddNumber(rt.io_record);
    line.Add(" of");
  }
  line.Add(" ");
  line.AddVisible(rt.io_name.empty() ? "?" : rt.io_name);
  line.Add(": ");
  line.Add(rt.io_reason != nullptr ? rt.io_reason : "failed");
  line.Add(" (error ");
  line.AddNumber(number);
  line.Add(")");
  if (rt.failure_report != nullptr) {
    FailureReport hand_over = rt.failure_report;
    rt.failure_report = nullptr;  // a failure while it reports ends the plain way
    hand_over(number, step, report.view(), line.view());
    ExitProcess(number);
  }

  // What the caller was already sent goes first, as far as it still can.
  if (!rt.console.bound) BindConsole();
  Deliver(*rt.out);

  // The report belongs to the caller's side whatever failed, even before
  // the streams are bound (the banner on a full console).
  report.Add("\r\n");
  StreamInfo output = rt.output.info;
  if (rt.output.bound || TheHost().OpenStandard(StandardStream::Output, &output).ok()) {
    size_t done = 0;
    TheHost().Write(output.handle, kStreamPosition, report.text, report.size, &done);
  }

  // On the console only when it can take it.
  line.Add("\n");
  WriteLast(rt.console, line.view());
  ExitProcess(number);
}

void EndOnBreak() {
  Runtime& rt = g_runtime;
  rt.io_result = 0;
  if (rt.banner_showing) WriteLast(rt.console, "^C\r\n");
  Deliver(*rt.out);
  ExitProcess(255);
}

void EndOnHangUp() {
  Runtime& rt = g_runtime;
  // A check shows no banner, so its console may not be bound yet.
  if (!rt.console.bound) BindConsole();
  Line line;
  line.Add("nextlogon: the caller hung up (");
  line.AddVisible(rt.io_name.empty() ? "?" : rt.io_name);
  line.Add(": ");
  line.Add(rt.io_reason != nullptr ? rt.io_reason : "gone");
  line.Add("); nothing written\n");
  WriteLast(rt.console, std::string_view(line.text, line.size));
  ExitProcess(255);
}

void EndOnIdle() {
  Runtime& rt = g_runtime;
  rt.io_result = 0;
  Deliver(*rt.out);
  WriteLast(*rt.out, "\r\nNo reply in time: back to the board.\r\n");
  Line line;
  line.Add("nextlogon: no reply from the caller in ");
  line.AddNumber(rt.idle_seconds);
  line.Add(" s; nothing written\n");
  WriteLast(rt.console, std::string_view(line.text, line.size));
  ExitProcess(255);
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
  HostResult r = TheHost().OpenStandard(StandardStream::Console, &c.info);
  if (!r.ok()) {
    SetIoError(r, kConsoleName);
    return;
  }
  c.info.character_device = true;  // the console is never buffered
  c.bound = true;
  c.used = 0;
}

void BindStandardStreams() {
  Runtime& rt = g_runtime;
  HostResult r = TheHost().OpenStandard(StandardStream::Output, &rt.output.info);
  SetIoError(r, kOutputName);
  CheckIo(Step::BindOutput);
  Deliver(*rt.out);
  rt.output.bound = true;
  rt.output.used = 0;
  rt.out = &rt.output;

  StreamInfo in_info;
  r = TheHost().OpenStandard(StandardStream::Input, &in_info);
  SetIoError(r, kInputName);
  CheckIo(Step::BindInput);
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
  char digits[24];
  char* end = digits + sizeof digits;
  const char* start = FormatNumber(n, end);
  Put(std::string_view(start, static_cast<size_t>(end - start)));
}

void DeliverStatement(Step step) {
  OutputStream& s = *g_runtime.out;
  if (s.info.character_device && g_runtime.io_result == 0) Deliver(s);
  CheckIo(step);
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
  uint64_t magnitude = n < 0 ? 0 - static_cast<uint64_t>(n) : static_cast<uint64_t>(n);
  if (n < 0) *at++ = '-';
  size_t digits = 1;
  for (uint64_t rest = magnitude; rest >= 10; rest /= 10) ++digits;
  char* p = at + digits;
  do {
    *--p = static_cast<char>('0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude != 0);
  return at + digits;
}

void WriteEachStatement(const StatementRun& run, size_t count, Step step) {
  size_t start = 0;
  for (size_t i = 0; i < count; ++i) {
    Put(std::string_view(run.bytes + start, run.ends[i] - start));
    EndWrite(step);
    start = run.ends[i];
  }
}

Text ReadReply(size_t capacity) {
  // The caller must see the prompt that the door is waiting on.
  DeliverOutput();
  CheckIo(Step::AskSelection);
  LineInput& in = g_runtime.input;
  if (in.open) {
    bool ended = AtEnd(in);
    CheckIo(Step::ReadReply);
    // A caller who has gone can never answer; waiting would spin for ever.
    if (ended) {
      SetIoError(kHungUp, in.data_ended ? "end of data" : "byte 26, the end of the data", in.name);
      EndOnHangUp();
    }
  }
  Text reply = ReadLine(in, capacity);
  CheckIo(Step::ReadReply);
  return reply;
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

size_t ReadLineInto(LineInput& in, char* chars, size_t capacity) {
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

bool AtEnd(LineInput& in) {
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
  static char actual[kMaxPath];
  EntryKind kind = EntryKind::Missing;
  HostResult look = TheHost().Lookup(name, &kind, actual, sizeof actual);
  if (!look.ok()) return look;
  if (kind != EntryKind::File || std::strcmp(actual, name) == 0) return r;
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
  HostResult r = OpenMatching(file.name, Access::ReadOnly, &handle);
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
  bool ask_only = g_runtime.read_only && access == Access::ReadWrite;
  HostResult r = OpenMatching(file.name, ask_only ? Access::ReadOnly : access, &handle);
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
