#include "door/endings.h"

#include <cstdlib>
#include <cstring>

#include "door/steps.h"
#include "support/streams.h"
#include "support/words.h"

namespace nextlogon {

void EndingLine::Add(std::string_view s) {
  size_t n = s.size() < sizeof text - size ? s.size() : sizeof text - size;
  if (n == 0) return;
  std::memcpy(text + size, s.data(), n);
  size += n;
}

void EndingLine::AddNumber(int64_t n, int min_digits) {
  char room[24];
  char* end = room + sizeof room;
  char* start = FormatDecimal(n, end, min_digits);
  Add(std::string_view(start, static_cast<size_t>(end - start)));
}

void EndingLine::AddVisible(std::string_view s) {
  for (char ch : s) {
    char shown[4];
    Add(std::string_view(shown, ConsoleSafeByte(ch, shown)));
  }
}

namespace {

// Every line for the sysop's console has one shape:
//   nextlogon: WHAT[ NAME: REASON| (NAME: REASON)]ENDING
// e.g. "nextlogon: cannot open /bbs/USER.LST: Permission denied (error 5)",
// "nextlogon: the caller hung up (standard input: end of data); nothing
// written", "nextlogon: no reply from the caller in 300 s; nothing written".
void AddConcern(EndingLine* line, const IoStatus& io, const char* fallback, bool in_brackets) {
  line->Add(in_brackets ? " (" : " ");
  line->AddVisible(io.name.empty() ? "?" : io.name);
  line->Add(": ");
  line->Add(io.reason != nullptr ? io.reason : fallback);
  if (in_brackets) line->Add(")");
}

// What a break's cause is called on the console when the platform gives
// no words of its own, and what it means for the call.
struct BreakWords {
  const char* name;
  const char* meaning;
};

BreakWords WordsFor(BreakCause cause) {
  switch (cause) {
    case BreakCause::kKeyboard:
      break;
    case BreakCause::kSighup:
      return {"SIGHUP", "the line or the board hung up"};
    case BreakCause::kTerminate:
      return {"SIGTERM", "the board ended the call"};
    case BreakCause::kQuit:
      return {"SIGQUIT", "the board asked the door to quit"};
  }
  return {"^C", "a keyboard break ended the call"};
}

}  // namespace

void DescribeFailure(const FailurePoint& point, const IoStatus& io, EndingLine* report,
                     EndingLine* console_line) {
  report->Add("Runtime error ");
  report->AddNumber(io.error, 3);
  report->Add(" at ");
  report->Add(point.location);
  report->Add(".");

  EndingLine& line = *console_line;
  line.Add("nextlogon: ");
  line.Add(point.action);
  if (io.record != kNoRecord) {
    line.Add(" record ");
    line.AddNumber(io.record);
    line.Add(" of");
  }
  AddConcern(&line, io, "failed", false);
  line.Add(" (error ");
  line.AddNumber(io.error);
  line.Add(")");
}

void DescribeStop(const IoStatus& io, unsigned idle_seconds, int64_t call_seconds, bool stored,
                  EndingLine* console_line) {
  EndingLine& line = *console_line;
  line.Add("nextlogon: ");
  switch (io.stop) {
    case Stop::kNone:
    case Stop::kBreak: {
      BreakWords words = WordsFor(io.cause);
      // Only the keyboard's break is shown as "^C", whatever the platform
      // calls it: a sysop knows it from the classic echo.
      const bool keyboard = io.cause == BreakCause::kKeyboard;
      line.Add(keyboard || io.reason == nullptr ? words.name : io.reason);
      line.Add(": ");
      line.Add(words.meaning);
      break;
    }
    case Stop::kHangUp:
      line.Add("the caller hung up");
      AddConcern(&line, io, "gone", true);
      break;
    case Stop::kIdle:
      line.Add("no reply from the caller in ");
      line.AddNumber(idle_seconds);
      line.Add(" s");
      break;
    case Stop::kDeadline:
      line.Add("the caller's time ran out after ");
      line.AddNumber(call_seconds);
      line.Add(" s (the drop file's time left)");
      break;
  }
  line.Add(stored ? "; the choice is stored" : "; nothing written");
}

void TellSysop(RunContext& io, int32_t record, int32_t node, std::string_view line) {
  // The console may not be bound yet: nothing may have been shown there.
  if (!io.streams.console.bound) BindConsole(io);
  EndingLine whole;
  if (!io.streams.console.info.terminal) {
    char now[32];
    io.host->LocalTime(now, sizeof now);
    if (now[0] != 0) {
      whole.Add(now);
      whole.Add(" ");
    }
  }
  whole.Add(line);
  whole.Add(" (record ");
  whole.AddNumber(record);
  if (node != kNoNode) {
    whole.Add(", node ");
    whole.AddNumber(node);
  }
  whole.Add(", process ");
  whole.AddNumber(io.host->ProcessId());
  whole.Add(")\n");
  WriteToConsole(io, whole.view());
}

namespace {

void TellConsole(DoorState& door, const EndingLine& line) {
  // The banner's colour must not stay on the sysop's screen.
  if (door.ConsoleColored) door.io.host->RestoreConsoleColors();
  TellSysop(door.io, door.RecordNumber, ConsoleNode(door), line.view());
}

int EndFailedRun(DoorState& door, const FailurePoint& point, const IoStatus& io) {
  EndingLine report;
  EndingLine console_line;
  DescribeFailure(point, io, &report, &console_line);
  // What the caller was already sent goes first, as far as it still can;
  // the report belongs to the caller's side whatever failed.
  DeliverPending(door.io);
  report.Add("\r\n");
  WriteToCaller(door.io, report.view());
  TellConsole(door, console_line);
  return io.error;
}

int EndStoppedRun(DoorState& door, const IoStatus& io) {
  // Nobody is there to read what is pending once the caller has gone.
  if (io.stop != Stop::kHangUp) DeliverPending(door.io);
  if (io.stop == Stop::kIdle)
    WriteToCaller(door.io, "\r\nNo reply in time: back to the board.\r\n");
  if (io.stop == Stop::kDeadline)
    WriteToCaller(door.io, "\r\nYour time is up: back to the board.\r\n");
  EndingLine line;
  DescribeStop(io, door.IdleSeconds, door.CallSeconds, false, &line);
  TellConsole(door, line);
  return kEndedEarly;
}

}  // namespace

int EndRun(DoorState& door, const StepOutcome& outcome) {
  RunContext& io = door.io;
  // A failure of the write-back must not leave the door deaf to the board;
  // a break that came meanwhile changes nothing: the outcome decides.
  if (io.breaks_held) LetBreaksGo(io);
  if (outcome.met.stop != Stop::kNone) return EndStoppedRun(door, outcome.met);
  return EndFailedRun(door, *outcome.point, outcome.met);
}

int EndStoredRun(DoorState& door, const HostResult& held) {
  if (held.stopped()) {
    IoStatus io = {0, held.stop, held.cause, held.reason, {}, kNoRecord};
    DeliverPending(door.io);
    EndingLine line;
    DescribeStop(io, door.IdleSeconds, door.CallSeconds, true, &line);
    TellConsole(door, line);
    return 0;
  }
  // What is still held is delivered as the stream closes; a failure then
  // is not reported and does not change the exit code.
  DeliverPending(door.io);
  return 0;
}

}  // namespace nextlogon
