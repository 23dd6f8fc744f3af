#include "door/check.h"

#include <string_view>

#include "boardfiles/file_steps.h"
#include "door/check_report.h"
#include "door/endings.h"
#include "door/read_only_host.h"
#include "door/screen.h"
#include "door/shared_steps.h"
#include "door/steps.h"

namespace nextlogon {
namespace {

constexpr const char kCheckWord[] = "--check";

// What the reader's state tells of the entry just read; the rest the report
// sees in the entry itself.
void NoteEntry(MenuListNotes& notes, const DoorState& door, int number, const MenuChoice& entry) {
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
// is no failure of a run's, but a stop ends the check as it would end a
// run.
StepOutcome ReadOnPastTheTable(DoorState& door, MenuListNotes& notes) {
  RunContext& io = door.io;
  LineInput& in = door.MenuList.input;
  while (!io.status.pending() && !AtEnd(io, in)) {
    ReadLine(io, in, kDescriptionCapacity);
    ReadLine(io, in, kMenuNameCapacity);
    if (!io.status.pending()) ++notes.ignored;
  }
  if (io.status.stop != Stop::kNone) return TakeOutcome(io, kReadMenuList);
  if (io.status.pending()) {
    notes.read_on_failure = io.status.reason != nullptr ? io.status.reason : "failed";
    ClearIo(io);
  }
  return StepOutcome{};
}

// A run writes its banner to the console first of all; the check writes a
// line of its own there, so that a console a run could not write to
// (standard error on a full disk, a pipe nobody reads) is found as it
// would be.
StepOutcome TryTheConsole(RunContext& io) {
  BindConsole(io);
  if (io.status.pending()) return TakeOutcome(io, kShowBanner);
  static constexpr char kLine[] = "nextlogon --check: the console takes a run's lines\n";
  size_t done = 0;
  SetIoResult(io,
              io.host->Write(io.streams.console.info.handle, kStreamPosition, kLine,
                             sizeof kLine - 1, &done),
              kConsoleName);
  return TakeOutcome(io, kShowBanner);
}

// A run's own steps on the read-only platform, as far as a run would get:
// the first outcome that is no success is where a run would end.
StepOutcome TakeRunSteps(DoorState& door, MenuListNotes& notes) {
  StepOutcome outcome = TryTheConsole(door.io);
  if (outcome.ok() && door.DropGiven) outcome = TakeDropFile(door);
  // Looked at, not taken: the read-only platform keeps the report here.
  if (outcome.ok()) outcome = TakeCallerSocket(door);
  if (outcome.ok()) outcome = OpenBoardFiles(door);
  if (outcome.ok()) {
    outcome =
        ReadMenuEntries(door, [&notes](DoorState& d, int number, const MenuChoice& entry, bool) {
          NoteEntry(notes, d, number, entry);
          return StepOutcome{};
        });
  }
  if (outcome.ok() && door.ChoiceCount == MaxMenuChoices) {
    outcome = ReadOnPastTheTable(door, notes);
  }
  if (outcome.ok()) notes.read_to_end = true;
  return outcome;
}

// Before a run's steps, and while the report itself is written, a failure
// ends the check as it would end a run.
int CheckThrough(DoorState& door) {
  StepOutcome outcome = BindStandardStreams(door.io, kBindOutput, kBindInput);
  if (!outcome.ok()) return EndRun(door, outcome);
  // The report shows the board's texts for the sysop's terminal.
  door.Utf8Texts = door.Settings.locale_utf8;
  MenuListNotes notes = {};  // what the check saw of STRTMEN.DAT
  outcome = TakeRunSteps(door, notes);
  // A stop ends the check as it would end a run; a failure of a run's
  // step is what the report is about.
  if (outcome.met.stop != Stop::kNone) return EndRun(door, outcome);
  CheckOutcome found = {0, nullptr, {}, {}};
  EndingLine report;
  EndingLine console_line;
  if (!outcome.ok()) {
    DescribeFailure(*outcome.point, outcome.met, &report, &console_line);
    found = CheckOutcome{outcome.met.error, outcome.point, report.view(), console_line.view()};
  }
  const StepOutcome written = WriteCheckReport(door, notes, found);
  if (!written.ok()) return EndRun(door, written);
  if (!outcome.ok()) return outcome.met.error;
  return EndStoredRun(door, HostOk());
}

}  // namespace

bool AsksForCheck(const RunContext& io) { return ArgWord(io, 1).view() == kCheckWord; }

int RunCheck(DoorState& door) {
  // Every step of the check goes through a platform that writes nothing.
  Host& host = *door.io.host;
  ReadOnlyHost read_only(&host);
  door.io.host = &read_only;
  const int code = CheckThrough(door);
  door.io.host = &host;  // the read-only platform ends here
  return code;
}

}  // namespace nextlogon
