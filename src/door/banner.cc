#include "door/banner.h"

#include "door/door_state.h"
#include "door/steps.h"
#include "support/runtime.h"
#include "version.h"

namespace nextlogon {
namespace {

constexpr auto kLine1 = Scramble("nextlogon " NEXTLOGON_VERSION, kBannerSeed);
constexpr auto kLine2 = Scramble("Start menu door: the caller picks the menu", kBannerSeed);
constexpr auto kLine3 = Scramble("that the next logon starts at.", kBannerSeed);

// Tests set this so that they need not wait; a board never does.
unsigned PauseLength() { return GetEnvCount("NEXTLOGON_PAUSE_MS", BannerPause); }

void ConsoleStep(const HostResult& result) {
  SetIoResult(result, kConsoleName);
  CheckIo(kShowBanner);
}

void BannerLine(const Text& line) {
  Put(line.view());
  PutLineEnd();
  EndWrite(kShowBanner);
}

}  // namespace

void ShowBanner(DoorState& door) {
  BindConsole();
  CheckIo(kShowBanner);
  bool colour = g_streams.console.info.terminal;
  if (colour) {
    // Light green on a cleared screen; the background stays as found.
    door.ConsoleColoured = true;
    ConsoleStep(TheHost().SetConsoleColour(kBannerColour));
    ConsoleStep(TheHost().ClearConsole());
  }
  PutLineEnd();
  EndWrite(kShowBanner);
  BannerLine(Unscramble(kLine1));
  BannerLine(Unscramble(kLine2));
  BannerLine(Unscramble(kLine3));
  if (colour) {
    ConsoleStep(TheHost().RestoreConsoleColours());
    door.ConsoleColoured = false;
  }
  ConsoleStep(TheHost().Pause(PauseLength()));
}

}  // namespace nextlogon
