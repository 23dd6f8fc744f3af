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
// is no failure of a run's.
void ReadOnPastTheTable(DoorState& door, MenuListNotes& notes) {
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

// A failure while the check takes a run's steps is what the report is
// about; before those steps, and while the report itself is written, a
// failure ends the check as it would end a run.
class CheckEnding final : public RunEnding {
 public:
  using RunEnding::RunEnding;

  bool explaining = false;
  MenuListNotes notes = {};  // what the check saw of STRTMEN.DAT

  [[noreturn]] void Failed(const FailurePoint& point, const IoStatus& io) override {
    if (!explaining) RunEnding::Failed(point, io);
    explaining = false;
    EndingLine report;
    EndingLine console_line;
    DescribeFailure(point, io, &report, &console_line);
    WriteCheckReport(door_, notes,
                     CheckOutcome{io.number, &point, report.view(), console_line.view()});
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
  CheckEnding ending(door);
  door.io.ending = &ending;

  BindStandardStreams(door.io, kBindOutput, kBindInput);
  // The report shows the board's texts for the sysop's terminal.
  door.Utf8Texts = door.Settings.locale_utf8;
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
  WriteCheckReport(door, ending.notes, CheckOutcome{0, nullptr, {}, {}});
  ending.Stored(HostOk());
}

}  // namespace nextlogon
