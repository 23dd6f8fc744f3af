#include "door/banner.h"

#include "boardfiles/paths.h"
#include "door/steps.h"
#include "support/runtime.h"
#include "version.h"

namespace nextlogon {
namespace {

constexpr auto kLine1 = Scramble("nextlogon " NEXTLOGON_VERSION, kBannerSeed);
constexpr auto kLine2 = Scramble("Start menu door: the caller picks the menu", kBannerSeed);
constexpr auto kLine3 = Scramble("that the next logon starts at.", kBannerSeed);

// Tests set this so that they need not wait; a board never does.
unsigned PauseLength() { return GetEnvCount("NEXTLOGON_PAUSE_MS", DoorPathStyle(), BannerPause); }

void ConsoleStep(const HostResult& result) {
  SetIoError(result, "the console");
  CheckIo(kShowBanner);
}

void BannerLine(const Text& line) {
  Put(line.view());
  PutLineEnd();
  EndWrite(kShowBanner);
}

}  // namespace

void ShowBanner() {
  BindConsole();
  CheckIo(kShowBanner);
  // A break while the banner shows is echoed on the console.
  SetEarlyEnd(kEndedEarly, kBreakEcho);
  bool colour = g_runtime.console.info.terminal;
  if (colour) {
    // Light green on a cleared screen; the background stays as found.
    ConsoleStep(TheHost().SetConsoleColour(kBannerColour));
    ConsoleStep(TheHost().ClearConsole());
  }
  PutLineEnd();
  EndWrite(kShowBanner);
  BannerLine(Unscramble(kLine1));
  BannerLine(Unscramble(kLine2));
  BannerLine(Unscramble(kLine3));
  if (colour) ConsoleStep(TheHost().RestoreConsoleColours());
  ConsoleStep(TheHost().Pause(PauseLength()));
  SetEarlyEnd(kEndedEarly, {});
}

}  // namespace nextlogon
