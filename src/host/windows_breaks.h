// Breaks on Windows. The console control handler runs on a thread of the
// system's, so what it reaches stays at file scope in windows_breaks.cc:
// the event it sets, the first break, and the hand-over of the run's exit
// code. The run's own side of its stops (breaks held, the way out) is an
// object of the platform's, used on the run's thread alone.
#pragma once

// Winsock's header must precede windows.h wherever both are seen.
#include <winsock2.h>
// then the rest of the API
#include <windows.h>

#include "host/host.h"
#include "host/windows_errors.h"

namespace nextlogon {

// What the system calls, on a thread of its own, for each console control
// event. The tests call it so too, for what wine cannot deliver (the
// console window closed).
BOOL WINAPI OnConsoleControl(DWORD event);

// From here on a console control event that is a break sets BreakEvent().
// Called once, when the platform starts.
void StartConsoleBreaks();

// Manual reset: stays set once a break came.
HANDLE BreakEvent();

// The first break that came, held or not; its words are the handler's.
bool BreakCame();
ConsoleBreak FirstBreak();

// Ends the process with the run's `code`. Where the handler waits for the
// run's exit (the window closed, a shutdown), its thread makes it.
[[noreturn]] void EndProcess(int code);

// The run's side of its stops. Once a stop has been reported the run is on
// its way out: nothing waits any more, and a transfer that cannot go whole
// at once reports that stop again.
class RunStops {
 public:
  // A break came while breaks are not held, and no stop is out yet.
  bool BreakPending() const { return BreakCame() && !held_ && !leaving_; }
  // Whether a wait must watch BreakEvent(): not while held (the event stays
  // set) and not on the way out.
  bool BreaksWatched() const { return !held_ && !leaving_; }
  void Hold(bool hold) { held_ = hold; }

  bool leaving() const { return leaving_; }
  // The stop that put the run on its way out.
  HostResult leaving_stop() const { return leaving_stop_; }

  // Reports `stop`; the first one reported is the way out.
  HostResult Leave(HostResult stop);
  HostResult BreakStop();
  HostResult IdleStop() { return Leave(HostStop(Stop::kIdle, "no reply in time")); }
  HostResult DeadlineStop() { return Leave(HostStop(Stop::kDeadline, "the call's time is up")); }

 private:
  bool held_ = false;
  bool leaving_ = false;
  HostResult leaving_stop_;
};

}  // namespace nextlogon
