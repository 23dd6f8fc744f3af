#include "door/screen.h"

#include "door/steps.h"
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

void ShowHeader(const DoorState& door) {
  const StatusRecord& status = door.Status;
  const bool ansi = door.AnsiEnabled;
  const FailurePoint& step = kShowHeader;
  if (ansi) {
    PutChar(kEsc);
    Put("[2J");
  } else {
    PutLineEnd();
  }
  EndWrite(step);
  PutLineEnd();
  EndWrite(step);
  SetColor(ColorCode::kBold, ansi, step);
  SetColor(ColorCode::kYellow, ansi, step);
  PutCentered("", status.SystemName.view());
  PutLineEnd();
  EndWrite(step);
  SetColor(ColorCode::kCyan, ansi, step);
  PutCentered("SysOp: ", status.SysOpName.view());
  PutLineEnd();
  EndWrite(step);
  SetColor(ColorCode::kBlue, ansi, step);
  PutCentered("Phone Number: ", status.PhoneNumber.view());
  EndWrite(step);
  PutLineEnd();
  EndWrite(step);
  PutLineEnd();
  EndWrite(step);
}

namespace {

void ShowEntry(DoorState& door, int number, const MenuChoice& entry, bool current) {
  const bool ansi = door.AnsiEnabled;
  const FailurePoint& step = kShowMenuList;
  SetColor(ColorCode::kYellow, ansi, step);
  Put("  [");
  EndWrite(step);
  SetColor(current ? ColorCode::kWhite : ColorCode::kGreen, ansi, step);
  PutNumber(number);
  EndWrite(step);
  SetColor(ColorCode::kYellow, ansi, step);
  Put("]");
  EndWrite(step);
  SetColor(ColorCode::kBlue, ansi, step);
  Put(" - ");
  EndWrite(step);
  SetColor(current ? ColorCode::kWhite : ColorCode::kMagenta, ansi, step);
  Put(entry.Description.view());
  PutLineEnd();
  EndWrite(step);
}

}  // namespace

void ReadMenuEntries(DoorState& door, ShowMenuEntry show) {
  int number = 1;
  for (;;) {
    MenuChoice& entry = door.Menus.entries[number - 1];
    ReadMenuPair(door.MenuList, entry);
    show(door, number, entry, SameText(entry.MenuName, door.Caller.StartMenu));
    ++number;
    // The table holds MaxMenuChoices entries; what follows is not read.
    if (number > MaxMenuChoices) break;
    if (MenuListAtEnd(door.MenuList)) break;
  }
  door.ChoiceCount = static_cast<uint8_t>(number - 1);
}

void ShowMenuList(DoorState& door) {
  ReadMenuEntries(door, ShowEntry);
  PutLineEnd();
  EndWrite(kShowMenuList);
}

const MenuChoice& AskSelection(DoorState& door) {
  const Text name = TitleCase(door.Caller.UserName);
  const bool ansi = door.AnsiEnabled;
  const FailurePoint& step = kAskSelection;
  for (;;) {
    SetColor(ColorCode::kRed, ansi, step);
    Put("Enter Selection (");
    EndWrite(step);
    SetColor(ColorCode::kCyan, ansi, step);
    Put("1");
    EndWrite(step);
    SetColor(ColorCode::kWhite, ansi, step);
    Put(" to ");
    EndWrite(step);
    SetColor(ColorCode::kCyan, ansi, step);
    PutNumber(door.ChoiceCount);
    EndWrite(step);
    SetColor(ColorCode::kRed, ansi, step);
    if (ansi) {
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
    EndWrite(step);
    SetColor(ColorCode::kWhite, ansi, step);
    Text reply = ReadReply(255, step, kReadReply);
    // The whole value counts: keeping only its low 16 bits would let
    // "65537" choose entry 1.
    door.Selection = ParseNumber(reply.view()).value;
    if (door.Selection >= 1 && door.Selection <= door.ChoiceCount) {
      return door.Menus.entries[door.Selection - 1];
    }
  }
}

void ShowConfirmation(const DoorState& door, const MenuChoice& choice) {
  const bool ansi = door.AnsiEnabled;
  const FailurePoint& step = kShowConfirmation;
  PutLineEnd();
  EndWrite(step);
  Put("At your next logon, you will start");
  PutLineEnd();
  EndWrite(step);
  Put("with ");
  EndWrite(step);
  SetColor(ColorCode::kMagenta, ansi, step);
  Put(choice.Description.view());
  EndWrite(step);
  SetColor(ColorCode::kGreen, ansi, step);
  Put(".");
  PutLineEnd();
  EndWrite(step);
  PutLineEnd();
  EndWrite(step);
}

}  // namespace nextlogon
