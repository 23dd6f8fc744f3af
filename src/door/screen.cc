#include "door/screen.h"

#include "door/door_state.h"
#include "support/color.h"
#include "support/text.h"

namespace nextlogon {
namespace {

// A screen writes many short statements in a row: put together first, they
// are written by one call where the stream gathers them into blocks anyway
// (WriteStatements).

// A colour sequence is a write statement of its own.
void AddColor(StatementCursor& run, bool colour, std::string_view sequence) {
  if (!colour) return;
  run.Add(sequence);
  run.End();
}

// The label and the value centred as one text, added as they are.
void AddCentered(StatementCursor& run, std::string_view label, std::string_view value) {
  run.Add(CenterPadding(label.size() + value.size()));
  run.Add(label);
  run.Add(value);
}

constexpr size_t kColorSize = ColorCode::Yellow.size();  // the longest sequence

}  // namespace

void ShowHeader() {
  const StatusRecord& status = g_door.Status;
  g_runtime.screen_step = Step::ShowHeader;
  StatementRun statements;
  // A centring pad is at most half the 40-column field.
  static_assert(StatementRun::kCapacity >= 4 + 2 + 2 * kColorSize + 20 + 80 + 2 + kColorSize + 20 +
                                               7 + 30 + 2 + kColorSize + 20 + 14 + 12 + 2 + 2);
  StatementCursor run(statements);
  const bool colour = g_runtime.ansi_enabled;
  run.Add(colour ? std::string_view("\x1b[2J") : std::string_view("\r\n"));
  run.End();
  run.Add("\r\n");
  run.End();
  AddColor(run, colour, ColorCode::Bold);
  AddColor(run, colour, ColorCode::Yellow);
  AddCentered(run, "", status.SystemName.view());
  run.Add("\r\n");
  run.End();
  AddColor(run, colour, ColorCode::Cyan);
  AddCentered(run, "SysOp: ", status.SysOpName.view());
  run.Add("\r\n");
  run.End();
  AddColor(run, colour, ColorCode::Blue);
  AddCentered(run, "Phone Number: ", status.PhoneNumber.view());
  run.End();
  run.Add("\r\n");
  run.End();
  run.Add("\r\n");
  run.End();
  WriteStatements(statements, run.count, Step::ShowHeader);
}

namespace {

void ShowEntry(int number, const MenuChoice& entry, bool current) {
  StatementRun statements;
  static_assert(StatementRun::kCapacity >=
                5 * kColorSize + 3 + 20 + 1 + 3 + kDescriptionCapacity + 2);
  StatementCursor run(statements);
  const bool colour = g_runtime.ansi_enabled;
  AddColor(run, colour, ColorCode::Yellow);
  run.Add("  [");
  run.End();
  AddColor(run, colour, current ? ColorCode::White : ColorCode::Green);
  run.AddNumber(number);
  run.End();
  AddColor(run, colour, ColorCode::Yellow);
  run.Add("]");
  run.End();
  AddColor(run, colour, ColorCode::Blue);
  run.Add(" - ");
  run.End();
  AddColor(run, colour, current ? ColorCode::White : ColorCode::Magenta);
  run.Add(entry.Description.view());
  run.Add("\r\n");
  run.End();
  WriteStatements(statements, run.count, Step::ShowMenuList);
}

}  // namespace

void ReadMenuEntries(ShowMenuEntry show) {
  int k = 1;
  for (;;) {
    MenuChoice& entry = g_door.Menus.Entries[k - 1];
    ReadMenuPair(g_door.MenuList, entry);
    show(k, entry, SameText(entry.MenuName, g_door.Caller.StartMenu));
    ++k;
    // The table holds MaxMenuChoices entries; what follows is not read.
    if (k > MaxMenuChoices) break;
    if (MenuListAtEnd(g_door.MenuList)) break;
  }
  g_door.ChoiceCount = static_cast<uint8_t>(k - 1);
}

void ShowMenuList() {
  g_runtime.screen_step = Step::ShowMenuList;
  ReadMenuEntries(ShowEntry);
  PutLineEnd();
  EndWrite(Step::ShowMenuList);
}

void AskSelection() {
  const Text name = TitleCase(g_door.Caller.UserName);
  for (;;) {
    g_runtime.screen_step = Step::AskSelection;
    StatementRun statements;
    static_assert(StatementRun::kCapacity >=
                  6 * kColorSize + 17 + 1 + 4 + 20 + 3 + 7 + Text::kCapacity + 8);
    StatementCursor run(statements);
    const bool colour = g_runtime.ansi_enabled;
    AddColor(run, colour, ColorCode::Red);
    run.Add("Enter Selection (");
    run.End();
    AddColor(run, colour, ColorCode::Cyan);
    run.Add("1");
    run.End();
    AddColor(run, colour, ColorCode::White);
    run.Add(" to ");
    run.End();
    AddColor(run, colour, ColorCode::Cyan);
    run.AddNumber(g_door.ChoiceCount);
    run.End();
    AddColor(run, colour, ColorCode::Red);
    run.Add("), ");
    if (colour) {
      run.Add("\x1b[1;34m");
      run.Add(name.view());
      run.Add("\x1b[31m : ");
    } else {
      run.Add(name.view());
      run.Add(" : ");
    }
    run.End();
    AddColor(run, colour, ColorCode::White);
    WriteStatements(statements, run.count, Step::AskSelection);
    Text reply = ReadReply(255);
    // The whole value counts: keeping only its low 16 bits would let
    // "65537" choose entry 1.
    g_door.Selection = ParseNumber(reply.view()).value;
    if (g_door.Selection >= 1 && g_door.Selection <= g_door.ChoiceCount) return;
  }
}

void ShowConfirmation() {
  g_runtime.screen_step = Step::ShowConfirmation;
  StatementRun statements;
  static_assert(StatementRun::kCapacity >=
                2 + 36 + 5 + 2 * kColorSize + kDescriptionCapacity + 3 + 2);
  StatementCursor run(statements);
  const bool colour = g_runtime.ansi_enabled;
  run.Add("\r\n");
  run.End();
  run.Add("At your next logon, you will start\r\n");
  run.End();
  run.Add("with ");
  run.End();
  AddColor(run, colour, ColorCode::Magenta);
  run.Add(g_door.Menus.Entries[g_door.Selection - 1].Description.view());
  run.End();
  AddColor(run, colour, ColorCode::Green);
  run.Add(".\r\n");
  run.End();
  run.Add("\r\n");
  run.End();
  WriteStatements(statements, run.count, Step::ShowConfirmation);
}

}  // namespace nextlogon
