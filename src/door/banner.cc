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
    StepOutcome outcome = ConsoleStep(io, io.host->SetConsoleColor(kBannerColor));
    if (outcome.ok()) outcome = ConsoleStep(io, io.host->ClearConsole());
    if (!outcome.ok()) return outcome;
  }
  // The console is the output stream until the caller's streams are bound.
  ScreenWriter console(io, kShowBanner, false);
  console.Statement("\r\n");
  BannerLine(console, Unscramble(kLine1));
  BannerLine(console, Unscramble(kLine2));
  BannerLine(console, Unscramble(kLine3));
  StepOutcome outcome = console.Send();
  if (!outcome.ok()) return outcome;
  if (color) {
    outcome = ConsoleStep(io, io.host->RestoreConsoleColors());
    if (!outcome.ok()) return outcome;
    door.ConsoleColored = false;
  }
  return ConsoleStep(io, io.host->Pause(door.Settings.pause_ms));
}

}  // namespace nextlogon
