#include "host/windows_breaks.h"

#include <atomic>

namespace nextlogon {
namespace {

// The handler records the first break and sets g_break_event; every wait on
// the standard streams and the pause watches that event, and the run acts
// on the break at its next call. The handler never ends the process on its
// own account.
constexpr int kNoBreak = -1;
std::atomic<int> g_break{kNoBreak};  // the console event of the first break
HANDLE g_break_event = nullptr;      // manual reset: stays set once a break came

// Closing the console window and shutting down end the process as soon as
// the handler returns, with the system's exit code, and at the latest after
// a grace time of about 5 s. So the handler does not return: it waits,
// within that time, for the run to reach its exit (a write-back and its
// sync that breaks are held across included) and makes that exit itself,
// with the run's own code. A handler that merely returned when the run got
// there would race the system's end of the process.
constexpr DWORD kCloseGraceMs = 4000;
std::atomic<bool> g_handler_awaits_exit{false};
std::atomic<int> g_exit_code{0};
HANDLE g_exit_event = nullptr;  // manual reset: Exit has handed its code over

}  // namespace

BOOL WINAPI OnConsoleControl(DWORD event) {
  ConsoleBreak b;
  if (!BreakOfConsoleEvent(event, &b) || g_break_event == nullptr) return FALSE;
  // Before the run can see the break: its exit then always finds the
  // handler waiting for it.
  if (b.ends_process) g_handler_awaits_exit.store(true);
  int none = kNoBreak;
  g_break.compare_exchange_strong(none, static_cast<int>(event));
  SetEvent(g_break_event);
  if (!b.ends_process) return TRUE;
  if (WaitForSingleObject(g_exit_event, kCloseGraceMs) != WAIT_OBJECT_0 &&
      g_handler_awaits_exit.exchange(false)) {
    return TRUE;  // the run is not out in time: the system ends it now
  }
  // Exit took the hand-over just as the grace time ran out: its code comes.
  WaitForSingleObject(g_exit_event, INFINITE);
  ::ExitProcess(static_cast<UINT>(g_exit_code.load()));
}

// The events come before the handler: it takes no event before they are
// there to be set.
void StartConsoleBreaks() {
  g_break_event = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  g_exit_event = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  SetConsoleCtrlHandler(OnConsoleControl, TRUE);
}

HANDLE BreakEvent() { return g_break_event; }

bool BreakCame() { return g_break.load() != kNoBreak; }

ConsoleBreak FirstBreak() {
  ConsoleBreak b = {BreakCause::kKeyboard, "break", false};
  BreakOfConsoleEvent(static_cast<uint32_t>(g_break.load()), &b);
  return b;
}

void EndProcess(int code) {
  g_exit_code.store(code);
  if (g_handler_awaits_exit.exchange(false)) {
    SetEvent(g_exit_event);  // the handler's thread ends the process with `code`
    for (;;) Sleep(INFINITE);
  }
  ::ExitProcess(static_cast<UINT>(code));
}

HostResult RunStops::Leave(HostResult stop) {
  if (!leaving_) {
    leaving_ = true;
    leaving_stop_ = stop;
  }
  return stop;
}

HostResult RunStops::BreakStop() {
  ConsoleBreak b = FirstBreak();
  return Leave(HostStop(Stop::kBreak, b.reason, b.cause));
}

}  // namespace nextlogon
