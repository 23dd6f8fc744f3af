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
};
static_assert(sizeof kSteps / sizeof kSteps[0] == static_cast<size_t>(Step::Count));

constexpr const char kOutputName[] = "standard output";
constexpr const char kInputName[] = "standard input";
constexpr const char kConsoleName[] = "the console";

bool IsSeparator(char c) { return static_cast<unsigned char>(c) <= 32; }

// Decimal digits, a "-" before negative numbers, at least `min_digits`
// digits; returns how many characters it wrote (at most 21).
size_t FormatNumber(int64_t n, char* out, int min_digits = 1) {
  char digits[20];
  int count = 0;
  uint64_t magnitude = n < 0 ? 0 - static_cast<uint64_t>(n) : static_cast<uint64_t>(n);
  do {
    digits[count++] = static_cast<char>('0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude != 0 || count < min_digits);
  size_t size = 0;
  if (n < 0) out[size++] = '-';
  while (count > 0) out[size++] = digits[--count];
  return size;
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
    Add(std::string_view(digits, FormatNumber(n, digits, min_digits)));
  }
};

void StreamWrite(OutputStream& stream, const char* bytes, size_t size) {
  HostResult r = TheHost().Write(stream.info.handle, kStreamPosition, bytes, size);
  if (r.number == kBreakRequested) {
    // A break ends the run, but what was pending is delivered first.
    TheHost().Write(stream.info.handle, kStreamPosition, bytes, size);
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
  return static_cast<unsigned char>(in.buffer[0]);
}

// The line feed after a carriage return is skipped only when the next read
// or end test needs the next byte anyway, so nobody waits for a byte that an
// interactive caller has not sent.
void SettleLineFeed(LineInput& in) {
  if (!in.skip_line_feed) return;
  in.skip_line_feed = false;
  if (Peek(in) == 10) ++in.position;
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

void SetIoError(int number, const char* reason, const char* name, int64_t record) {
  if (g_runtime.io_result != 0) return;
  g_runtime.io_result = number;
  g_runtime.io_reason = reason;
  g_runtime.io_name = name;
  g_runtime.io_record = record;
}

void SetIoError(const HostResult& result, const char* name, int64_t record) {
  if (!result.ok()) SetIoError(result.number, result.reason, name, record);
}

void CheckIo(Step step) {
  int n = g_runtime.io_result;
  if (n == 0) return;
  if (n == kBreakRequested) EndOnBreak();
  RunError(n, step);
}

void RunError(int number, Step step) {
  Runtime& rt = g_runtime;
  const StepInfo& info = DescribeStep(step);
  // What the caller was already sent goes first, as far as it still can.
  // Before the streams are bound the report belongs to the console.
  rt.io_result = 0;
  if (!rt.console.bound) BindConsole();
  Deliver(*rt.out);

  Line report;
  report.Add("Runtime error ");
  report.AddNumber(number, 3);
  report.Add(" at ");
  report.Add(info.location);
  report.Add(".\r\n");
  if (rt.out->bound) {
    TheHost().Write(rt.out->info.handle, kStreamPosition, report.text, report.size);
  }

  // The sysop's own line, on the local console only.
  Line line;
  line.Add("nextlogon: ");
  line.Add(info.action);
  if (rt.io_record != kNoRecord) {
    line.Add(" record ");
    line.AddNumber(rt.io_record);
    line.Add(" of");
  }
  line.Add(" ");
  line.Add(rt.io_name != nullptr ? rt.io_name : "?");
  line.Add(": ");
  line.Add(rt.io_reason != nullptr ? rt.io_reason : "failed");
  line.Add(" (error ");
  line.AddNumber(number);
  line.Add(")\n");
  if (rt.console.bound) {
    TheHost().Write(rt.console.info.handle, kStreamPosition, line.text, line.size);
  }
  ExitProcess(number);
}

void EndOnBreak() {
  Runtime& rt = g_runtime;
  rt.io_result = 0;
  if (rt.banner_showing && rt.console.bound) {
    TheHost().Write(rt.console.info.handle, kStreamPosition, "^C\r\n", 4);
  }
  Deliver(*rt.out);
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
}

void Put(std::string_view text) {
  OutputStream& s = *g_runtime.out;
  if (!s.bound) {
    SetIoError(103, "file not open", kOutputName);
    return;
  }
  while (!text.empty() && g_runtime.io_result == 0) {
    size_t room = sizeof s.buffer - s.used;
    size_t n = text.size() < room ? text.size() : room;
    char* to = s.buffer + s.used;
    // Most items are a few bytes: a loop beats a call to the library here.
    for (size_t i = 0; i < n; ++i) to[i] = text[i];
    s.used = static_cast<uint8_t>(s.used + n);
    text.remove_prefix(n);
    if (s.used == sizeof s.buffer) Deliver(s);
  }
}

void PutChar(char c) { Put(std::string_view(&c, 1)); }

void PutNumber(int64_t n) {
  char digits[24];
  Put(std::string_view(digits, FormatNumber(n, digits)));
}

void PutLineEnd() { Put("\r\n"); }

void EndWrite(Step step) {
  OutputStream& s = *g_runtime.out;
  if (s.info.character_device && g_runtime.io_result == 0) Deliver(s);
  CheckIo(step);
}

void DeliverOutput() { Deliver(*g_runtime.out); }

Text ReadReply(size_t capacity) {
  // The caller must see the prompt that the door is waiting on.
  DeliverOutput();
  CheckIo(Step::AskSelection);
  LineInput& in = g_runtime.input;
  if (in.open) {
    bool ended = AtEnd(in);
    CheckIo(Step::ReadReply);
    // A caller who has gone can never answer; waiting would spin for ever.
    if (ended) EndRun(255);
  }
  Text reply = ReadLine(in, capacity);
  CheckIo(Step::ReadReply);
  return reply;
}

// ---- line files

Text ReadLine(LineInput& in, size_t capacity) {
  Text line = MakeText("");
  if (!CheckOpen(in)) return line;
  if (capacity > Text::kCapacity) capacity = Text::kCapacity;
  SettleLineFeed(in);
  // Take the line's characters a buffer at a time, up to the capacity.
  while (line.length < capacity && Peek(in) >= 0) {
    size_t start = in.position;
    size_t end = start;
    size_t limit = start + (capacity - line.length);
    if (limit > in.filled) limit = in.filled;
    while (end < limit && in.buffer[end] != 13 && in.buffer[end] != 26) ++end;
    std::memcpy(line.chars + line.length, in.buffer + start, end - start);
    line.length = static_cast<uint8_t>(line.length + (end - start));
    in.position = static_cast<uint8_t>(end);
    if (end < in.filled) break;  // stopped at a line end, byte 26 or the capacity
  }
  // Skip the rest of the line, up to and including its carriage return.
  for (;;) {
    if (Peek(in) < 0) break;
    size_t end = in.position;
    while (end < in.filled && in.buffer[end] != 13 && in.buffer[end] != 26) ++end;
    in.position = static_cast<uint8_t>(end);
    if (end == in.filled) continue;  // the line goes on in the next block
    if (in.buffer[end] == 13) {
      ++in.position;
      in.skip_line_feed = true;
    }
    break;
  }
  return line;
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
  if (r.number != 2) return r;
  char actual[kMaxPath];
  EntryKind kind = EntryKind::Missing;
  if (!TheHost().Lookup(name, &kind, actual, sizeof actual).ok() || kind == EntryKind::Missing ||
      std::strcmp(actual, name) == 0) {
    return r;
  }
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
  HostResult r = OpenMatching(file.name, access, &handle);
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
  HostResult r = TheHost().Write(file.handle, position + offset, bytes, size);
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
