#include "door/screen.h"

#include "door/door_state.h"
#include "support/color.h"
#include "support/text.h"

namespace nextlogon {
namespace {

// The label and the value centred as one text, put as they are.
void PutCentered(std::string_view label, std::string_view value) {
  Put(CenterPadding(label.size() + value.size()));
  Put(label);
  Put(value);
}

}  // namespace

void ShowHeader() {
  const StatusRecord& status = g_door.Status;
  g_runtime.screen_step = Step::ShowHeader;
  if (AnsiEnabled()) {
    PutChar(kEsc);
    Put("[2J");
  } else {
    PutLineEnd();
  }
  EndWrite(Step::ShowHeader);
  PutLineEnd();
  EndWrite(Step::ShowHeader);
  SetColor(ColorCode::Bold);
  SetColor(ColorCode::Yellow);
  PutCentered("", status.SystemName.view());
  PutLineEnd();
  EndWrite(Step::ShowHeader);
  SetColor(ColorCode::Cyan);
  PutCentered("SysOp: ", status.SysOpName.view());
  PutLineEnd();
  EndWrite(Step::ShowHeader);
  SetColor(ColorCode::Blue);
  PutCentered("Phone Number: ", status.PhoneNumber.view());
  EndWrite(Step::ShowHeader);
  PutLineEnd();
  EndWrite(Step::ShowHeader);
  PutLineEnd();
  EndWrite(Step::ShowHeader);
}

namespace {

// A colour sequence is a write statement of its own.
void AddColor(StatementCursor& run, bool colour, std::string_view sequence) {
  if (!colour) return;
  run.Add(sequence);
  run.End();
}

// An entry's line is many short statements: put together first, they are
// written by one call where the stream gathers them into blocks anyway.
void ShowEntry(int number, const MenuChoice& entry, bool current) {
  StatementRun statements;
  static_assert(StatementRun::kCapacity >=
                5 * ColorCode::Yellow.size() + 3 + 20 + 1 + 3 + kDescriptionCapacity + 2);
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
    SetColor(ColorCode::Red);
    Put("Enter Selection (");
    EndWrite(Step::AskSelection);
    SetColor(ColorCode::Cyan);
    Put("1");
    EndWrite(Step::AskSelection);
    SetColor(ColorCode::White);
    Put(" to ");
    EndWrite(Step::AskSelection);
    SetColor(ColorCode::Cyan);
    PutNumber(g_door.ChoiceCount);
    EndWrite(Step::AskSelection);
    SetColor(ColorCode::Red);
    if (AnsiEnabled()) {
      Put("), ");
      PutChar(kEsc);
      Put("[1;34m");
      Put(name.view());
      PutChar(kEsc);
      Put("[31m : ");
    } else {
      Put("), ");
      Put(name.view());
      Put(" : ");
    }
    EndWrite(Step::AskSelection);
    SetColor(ColorCode::White);
    Text reply = ReadReply(255);
    // The whole value counts: keeping only its low 16 bits would let
    // "65537" choose entry 1.
    g_door.Selection = ParseNumber(reply.view()).value;
    if (g_door.Selection >= 1 && g_door.Selection <= g_door.ChoiceCount) return;
  }
}

void ShowConfirmation() {
  g_runtime.screen_step = Step::ShowConfirmation;
  PutLineEnd();
  EndWrite(Step::ShowConfirmation);
  Put("At your next logon, you will start");
  PutLineEnd();
  EndWrite(Step::ShowConfirmation);
  Put("with ");
  EndWrite(Step::ShowConfirmation);
  SetColor(ColorCode::Magenta);
  Put(g_door.Menus.Entries[g_door.Selection - 1].Description.view());
  EndWrite(Step::ShowConfirmation);
  SetColor(ColorCode::Green);
  Put(".");
  PutLineEnd();
  EndWrite(Step::ShowConfirmation);
  PutLineEnd();
  EndWrite(Step::ShowConfirmation);
}

}  // namespace nextlogon
