#include "door/screen.h"

#include "door/steps.h"
#include "support/charset.h"
#include "support/color.h"
#include "support/screen_writer.h"
#include "support/text.h"

namespace nextlogon {
namespace {

// A text of the board's (its names, a menu's description, the caller's
// name), in the character set the caller's terminal takes.
[[gnu::always_inline]] inline void PutBoardText(ScreenWriter& screen, bool utf8,
                                                std::string_view text) {
  if (!utf8) {
    screen.Put(text);
    return;
  }
  char converted[3 * 255];
  screen.Put(std::string_view(converted, Cp437ToUtf8(text.data(), text.size(), converted)));
}

// The label and the value centred as one text; the width is counted in the
// board's characters, so the screen stands as it does on a CP437 terminal.
[[gnu::always_inline]] inline void PutCentered(ScreenWriter& screen, bool utf8,
                                               std::string_view label, std::string_view value) {
  screen.Put(CenterPadding(label.size() + value.size()));
  screen.Put(label);
  PutBoardText(screen, utf8, value);
}

}  // namespace

StepOutcome ShowHeader(DoorState& door) {
  const StatusRecord& status = door.Status;
  ScreenWriter screen(door.io, kShowHeader, door.AnsiEnabled);
  screen.Statement(door.AnsiEnabled ? std::string_view("\x1b[2J") : std::string_view("\r\n"));
  screen.Statement("\r\n");
  screen.Color(ColorCode::kBold);
  screen.Color(ColorCode::kYellow);
  PutCentered(screen, door.Utf8Texts, "", status.SystemName.view());
  screen.PutLineEnd();
  screen.End();
  screen.Color(ColorCode::kCyan);
  PutCentered(screen, door.Utf8Texts, "SysOp: ", status.SysOpName.view());
  screen.PutLineEnd();
  screen.End();
  screen.Color(ColorCode::kBlue);
  PutCentered(screen, door.Utf8Texts, "Phone Number: ", status.PhoneNumber.view());
  screen.End();
  screen.Statement("\r\n");
  screen.Statement("\r\n");
  return screen.Send();
}

namespace {

// Made once for each display mode, so that an entry's colours cost no test;
// each entry is sent before the next is read, since a failure there must
// find it sent.
template <bool kColor>
[[gnu::noinline]] StepOutcome ShowMenuListIn(DoorState& door) {
  auto show = [](DoorState& d, int number, const MenuChoice& entry, bool current) {
    ScreenWriter screen(d.io, kShowMenuList, kColor);
    screen.InColor(ColorCode::kYellow, "  [");
    screen.Color(current ? ColorCode::kWhite : ColorCode::kGreen);
    screen.PutNumber(number);
    screen.End();
    screen.InColor(ColorCode::kYellow, "]");
    screen.InColor(ColorCode::kBlue, " - ");
    screen.Color(current ? ColorCode::kWhite : ColorCode::kMagenta);
    PutBoardText(screen, d.Utf8Texts, entry.Description.view());
    screen.PutLineEnd();
    screen.End();
    return screen.Send();
  };
  if (StepOutcome read = ReadMenuEntries(door, show); !read.ok()) return read;
  ScreenWriter screen(door.io, kShowMenuList, kColor);
  screen.Statement("\r\n");
  return screen.Send();
}

}  // namespace

StepOutcome ShowMenuList(DoorState& door) {
  return door.AnsiEnabled ? ShowMenuListIn<true>(door) : ShowMenuListIn<false>(door);
}

StepOutcome AskSelection(DoorState& door, const MenuChoice** chosen) {
  const Text name = TitleCase(door.Caller.UserName);
  for (;;) {
    ScreenWriter screen(door.io, kAskSelection, door.AnsiEnabled);
    screen.InColor(ColorCode::kRed, "Enter Selection (");
    screen.InColor(ColorCode::kCyan, "1");
    screen.InColor(ColorCode::kWhite, " to ");
    screen.Color(ColorCode::kCyan);
    screen.PutNumber(door.ChoiceCount);
    screen.End();
    screen.Color(ColorCode::kRed);
    screen.Put("), ");
    screen.PutColor("\x1b[1;34m");
    PutBoardText(screen, door.Utf8Texts, name.view());
    screen.PutColor("\x1b[31m");
    screen.Put(" : ");
    screen.End();
    screen.Color(ColorCode::kWhite);
    if (StepOutcome sent = screen.Send(); !sent.ok()) return sent;
    Text reply;
    if (StepOutcome read = ReadReply(door.io, 255, kAskSelection, kReadReply, &reply); !read.ok()) {
      return read;
    }
    // The whole value counts: keeping only its low 16 bits would let
    // "65537" choose entry 1.
    door.Selection = ParseNumber(reply.view()).value;
    if (door.Selection >= 1 && door.Selection <= door.ChoiceCount) {
      *chosen = &door.Menus.entries[door.Selection - 1];
      return StepOutcome{};
    }
  }
}

StepOutcome ShowConfirmation(DoorState& door, const MenuChoice& choice) {
  ScreenWriter screen(door.io, kShowConfirmation, door.AnsiEnabled);
  screen.Statement("\r\n");
  screen.Statement("At your next logon, you will start\r\n");
  screen.Statement("with ");
  screen.Color(ColorCode::kMagenta);
  PutBoardText(screen, door.Utf8Texts, choice.Description.view());
  screen.End();
  screen.InColor(ColorCode::kGreen, ".\r\n");
  screen.Statement("\r\n");
  return screen.Send();
}

}  // namespace nextlogon
