#include "door/screen.h"

#include "door/steps.h"
#include "support/color.h"
#include "support/text.h"

namespace nextlogon {
namespace {

// A screen writes many short statements in a row: put together first, they
// are written by one call where the stream gathers them into blocks anyway
// (WriteStatements).

// A colour sequence is a write statement of its own, as SetColor makes it.
void AddColor(StatementCursor& run, std::string_view sequence, bool ansi_enabled) {
  if (!ansi_enabled) return;
  run.Add(sequence);
  run.End();
}

// A colour, then `text` as one statement: how most of the screen is written.
void AddInColor(StatementCursor& run, std::string_view sequence, bool ansi_enabled,
                std::string_view text) {
  AddColor(run, sequence, ansi_enabled);
  run.Add(text);
  run.End();
}

// The label and the value centred as one text, added as they are.
void AddCentered(StatementCursor& run, std::string_view label, std::string_view value) {
  run.Add(CenterPadding(label.size() + value.size()));
  run.Add(label);
  run.Add(value);
}

constexpr size_t kColorSize = ColorCode::kYellow.size();  // the longest sequence

}  // namespace

void ShowHeader(DoorState& door) {
  const StatusRecord& status = door.Status;
  const bool ansi = door.AnsiEnabled;
  StatementRun statements;
  // A centring pad is at most half the 40-column field.
  static_assert(StatementRun::kCapacity >= 4 + 2 + 2 * kColorSize + 20 + 80 + 2 + kColorSize + 20 +
                                               7 + 30 + 2 + kColorSize + 20 + 14 + 12 + 2 + 2);
  StatementCursor run(statements);
  run.Add(ansi ? std::string_view("\x1b[2J") : std::string_view("\r\n"));
  run.End();
  run.Add("\r\n");
  run.End();
  AddColor(run, ColorCode::kBold, ansi);
  AddColor(run, ColorCode::kYellow, ansi);
  AddCentered(run, "", status.SystemName.view());
  run.Add("\r\n");
  run.End();
  AddColor(run, ColorCode::kCyan, ansi);
  AddCentered(run, "SysOp: ", status.SysOpName.view());
  run.Add("\r\n");
  run.End();
  AddColor(run, ColorCode::kBlue, ansi);
  AddCentered(run, "Phone Number: ", status.PhoneNumber.view());
  run.End();
  run.Add("\r\n");
  run.End();
  run.Add("\r\n");
  run.End();
  WriteStatements(door.io, statements, run.count, kShowHeader);
}

namespace {

template <bool ansi>
void ShowEntry(RunIo& io, int number, const MenuChoice& entry, bool current) {
  StatementRun statements;
  static_assert(StatementRun::kCapacity >=
                5 * kColorSize + 3 + 20 + 1 + 3 + kDescriptionCapacity + 2);
  StatementCursor run(statements);
  AddInColor(run, ColorCode::kYellow, ansi, "  [");
  AddColor(run, current ? ColorCode::kWhite : ColorCode::kGreen, ansi);
  run.AddNumber(number);
  run.End();
  AddInColor(run, ColorCode::kYellow, ansi, "]");
  AddInColor(run, ColorCode::kBlue, ansi, " - ");
  AddColor(run, current ? ColorCode::kWhite : ColorCode::kMagenta, ansi);
  run.Add(entry.Description.view());
  run.Add("\r\n");
  run.End();
  WriteStatements(io, statements, run.count, kShowMenuList);
}

template <bool ansi>
void ShowMenuListIn(DoorState& door) {
  ReadMenuEntries(door, [](DoorState& d, int number, const MenuChoice& entry, bool current) {
    ShowEntry<ansi>(d.io, number, entry, current);
  });
}

}  // namespace

void ShowMenuList(DoorState& door) {
  // The mode is the same for every entry: it is asked once.
  if (door.AnsiEnabled) {
    ShowMenuListIn<true>(door);
  } else {
    ShowMenuListIn<false>(door);
  }
  PutLineEnd(door.io);
  EndWrite(door.io, kShowMenuList);
}

const MenuChoice& AskSelection(DoorState& door) {
  const Text name = TitleCase(door.Caller.UserName);
  const bool ansi = door.AnsiEnabled;
  for (;;) {
    StatementRun statements;
    static_assert(StatementRun::kCapacity >=
                  6 * kColorSize + 17 + 1 + 4 + 20 + 3 + 7 + Text::kCapacity + 8);
    StatementCursor run(statements);
    AddInColor(run, ColorCode::kRed, ansi, "Enter Selection (");
    AddInColor(run, ColorCode::kCyan, ansi, "1");
    AddInColor(run, ColorCode::kWhite, ansi, " to ");
    AddColor(run, ColorCode::kCyan, ansi);
    run.AddNumber(door.ChoiceCount);
    run.End();
    AddColor(run, ColorCode::kRed, ansi);
    run.Add("), ");
    if (ansi) {
      run.Add("\x1b[1;34m");
      run.Add(name.view());
      run.Add("\x1b[31m : ");
    } else {
      run.Add(name.view());
      run.Add(" : ");
    }
    run.End();
    AddColor(run, ColorCode::kWhite, ansi);
    WriteStatements(door.io, statements, run.count, kAskSelection);
    Text reply = ReadReply(door.io, 255, kAskSelection, kReadReply);
    // The whole value counts: keeping only its low 16 bits would let
    // "65537" choose entry 1.
    door.Selection = ParseNumber(reply.view()).value;
    if (door.Selection >= 1 && door.Selection <= door.ChoiceCount) {
      return door.Menus.entries[door.Selection - 1];
    }
  }
}

void ShowConfirmation(DoorState& door, const MenuChoice& choice) {
  const bool ansi = door.AnsiEnabled;
  StatementRun statements;
  static_assert(StatementRun::kCapacity >=
                2 + 36 + 5 + 2 * kColorSize + kDescriptionCapacity + 3 + 2);
  StatementCursor run(statements);
  run.Add("\r\n");
  run.End();
  run.Add("At your next logon, you will start\r\n");
  run.End();
  run.Add("with ");
  run.End();
  AddInColor(run, ColorCode::kMagenta, ansi, choice.Description.view());
  AddInColor(run, ColorCode::kGreen, ansi, ".\r\n");
  run.Add("\r\n");
  run.End();
  WriteStatements(door.io, statements, run.count, kShowConfirmation);
}

}  // namespace nextlogon
