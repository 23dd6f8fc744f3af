/*
 * Shows three lines on the sysop's console, in colour when it is a terminal, and then pauses. The
 * lines are scrambled at compile time and turned back just before they are put out. Console calls
 * report under kShowBanner, and the first one that fails returns at once; ConsoleColored in
 * DoorState is then still true if the colours have not been put back.
 */
#include "door/banner.h"

#include "door/door_state.h"
#include "door/steps.h"
#include "support/runtime.h"
#include "support/screen_writer.h"
#include "version.h"

namespace nextlogon {
namespace {

constexpr auto kLine1 = Scramble("nextlogon " NEXTLOGON_VERSION, kBannerSeed);
constexpr auto kLine2 = Scramble("Start menu door: the caller picks the menu", kBannerSeed);
constexpr auto kLine3 = Scramble("that the next logon starts at.", kBannerSeed);

StepOutcome ConsoleStep(RunContext& io, const HostResult& result) {
  SetIoResult(io, result, kConsoleName);
  return TakeOutcome(io, kShowBanner);
}

void BannerLine(ScreenWriter& console, const Text& line) {
  console.Put(line.view());
  console.PutLineEnd();
  console.End();
}

}  // namespace

StepOutcome ShowBanner(DoorState& door) {
  RunContext& io = door.io;
  BindConsole(io);
  if (io.status.pending()) return TakeOutcome(io, kShowBanner);
  bool color = io.streams.console.info.terminal;
  if (color) {
    // Light green on a cleared screen; the background stays as found.
    door.ConsoleColored = true;
    // The flag goes up before this call, so a call that changes the colour and then fails still
    // leaves word of it.
    if (StepOutcome set = ConsoleStep(io, io.host->SetConsoleColor(kBannerColor)); !set.ok()) {
      return set;
    }
    if (StepOutcome cleared = ConsoleStep(io, io.host->ClearConsole()); !cleared.ok()) {
      return cleared;
    }
  }
  // The console is the output stream until the caller's streams are bound.
  ScreenWriter console(io, kShowBanner, false);
  console.Statement("\r\n");
  BannerLine(console, Unscramble(kLine1));
  BannerLine(console, Unscramble(kLine2));
  BannerLine(console, Unscramble(kLine3));
  // Must come before the colours are restored, so that the lines go out in the banner's colour.
  if (StepOutcome sent = console.Send(); !sent.ok()) return sent;
  if (color) {
    if (StepOutcome put_back = ConsoleStep(io, io.host->RestoreConsoleColors()); !put_back.ok()) {
      return put_back;
    }
    door.ConsoleColored = false;
  }
  return ConsoleStep(io, io.host->Pause(door.Settings.pause_ms));
}

}  // namespace nextlogon
