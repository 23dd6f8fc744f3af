#include "door/run.h"

#include "door/banner.h"
#include "door/endings.h"
#include "door/screen.h"
#include "door/settings.h"
#include "door/shared_steps.h"
#include "door/steps.h"
#include "link/caller_link.h"

namespace nextlogon {

namespace {

// A value the door cannot take is no setting the sysop meant: the default
// holds, and the console says so.
void TellRefusedSetting(DoorState& door, const char* name, const Setting& setting,
                        std::string_view why, std::string_view used) {
  if (setting.taken) return;
  EndingLine line;
  line.Add("nextlogon: ");
  line.Add(name);
  line.Add("=\"");
  line.AddVisible(setting.value);
  line.Add("\" ");
  line.Add(why);
  line.Add("; ");
  line.Add(used);
  TellSysop(door.io, door.RecordNumber, ConsoleNode(door), line.view());
}

void TellRefusedIdleLimit(DoorState& door) {
  EndingLine used;
  used.Add("the idle limit is ");
  used.AddNumber(door.Settings.idle_seconds);
  used.Add(" s");
  TellRefusedSetting(door, "NEXTLOGON_IDLE", door.Settings.idle, "is not a whole number of seconds",
                     used.view());
}

void TellRefusedCharset(DoorState& door) {
  TellRefusedSetting(door, "NEXTLOGON_CHARSET", door.Settings.charset, "is not cp437 or utf-8",
                     "the board's texts go as stored (cp437)");
}

// A board that hands the door the caller's TCP connection itself leaves the
// telnet protocol to it; one that relays (a pipe, a Unix socket pair, a
// pseudo-terminal) speaks it for the door. NEXTLOGON_TELNET says so where
// the link cannot tell.
bool SpeaksTelnet(TelnetChoice choice, const StreamInfo& input) {
  if (choice == TelnetChoice::kByLink) return input.internet_socket;
  return choice == TelnetChoice::kOn;
}

void TellRefusedTelnet(DoorState& door) {
  TellRefusedSetting(door, "NEXTLOGON_TELNET", door.Settings.telnet, "is not 0 or 1",
                     "telnet is spoken on a TCP connection only");
}

// The time the board leaves the caller bounds the whole call, as the idle
// limit bounds a silence; it counts from the moment the drop file is read.
void BoundTheCall(DoorState& door) {
  int64_t seconds = 0;
  if (!TimeLeftBound(door.Drop, &seconds)) return;
  door.CallSeconds = seconds;
  door.io.host->SetCallDeadline(static_cast<uint64_t>(seconds) * 1000);
}

// The steps before the caller's link is set up on the streams. Each
// outcome is its own, so that only a failure is ever copied.
StepOutcome ReachTheCaller(DoorState& door) {
  if (StepOutcome shown = ShowBanner(door); !shown.ok()) return shown;
  // Before the link is bound: the drop file may name it.
  if (door.DropGiven) {
    if (StepOutcome taken = TakeDropFile(door); !taken.ok()) return taken;
    BoundTheCall(door);
  }
  if (StepOutcome taken = TakeCallerSocket(door); !taken.ok()) return taken;
  return BindStandardStreams(door.io, kBindOutput, kBindInput);
}

// The board's files and the conversation on the caller's link: the entry
// chosen in `chosen`.
StepOutcome Converse(DoorState& door, CallerLink& link, const MenuChoice** chosen) {
  RunContext& io = door.io;
  SetIoResult(io, link.Start(), kOutputName);
  if (StepOutcome started = TakeOutcome(io, kBindInput); !started.ok()) return started;
  if (StepOutcome opened = OpenBoardFiles(door); !opened.ok()) return opened;
  if (!door.DropGiven) door.AnsiEnabled = ArgWord(io, 2).view() == "1";
  door.Utf8Texts = door.Settings.utf8;
  TellRefusedCharset(door);
  link.set_utf8(door.Utf8Texts);

  if (StepOutcome shown = ShowHeader(door); !shown.ok()) return shown;
  if (StepOutcome shown = ShowMenuList(door); !shown.ok()) return shown;
  if (StepOutcome asked = AskSelection(door, chosen); !asked.ok()) return asked;
  return ShowConfirmation(door, **chosen);
}

// The conversation, then the choice written back with breaks held.
StepOutcome ConverseAndStore(DoorState& door, CallerLink& link) {
  const MenuChoice* chosen = nullptr;
  if (StepOutcome talked = Converse(door, link, &chosen); !talked.ok()) return talked;
  RunContext& io = door.io;
  // A break before the hold is left pending: the write-back's first check
  // takes it as its outcome, with nothing written.
  HoldBreaks(io);
  return WriteUserRecord(io, door.UserList, door.RecordNumber, door.Caller,
                         chosen->MenuName.view());
}

}  // namespace

int RunCall(DoorState& door) {
  RunContext& io = door.io;
  Host& host = *io.host;
  // Telnet over a terminal needs every byte the client sends.
  const TelnetChoice telnet = door.Settings.telnet_choice;
  const bool terminal_set = host.PrepareCallerLink(
      telnet == TelnetChoice::kOn ? TerminalUse::kBytes : TerminalUse::kKeys);
  // Set before the banner, though told after it: the console's own bound
  // never outlasts the idle limit either. The caller's clock starts only
  // at the first wait on the caller's link.
  door.IdleSeconds = door.Settings.idle_seconds;
  host.SetIdleLimit(door.IdleSeconds);
  const StepOutcome reached = ReachTheCaller(door);
  if (!reached.ok()) return EndRun(door, reached);
  TellRefusedIdleLimit(door);
  TellRefusedTelnet(door);
  // From here the caller's streams go through the link, and so does the
  // rest of the run, its ending too.
  const LinkKind kind = SpeaksTelnet(telnet, io.streams.input_info) ? LinkKind::kTelnet
                        : terminal_set                              ? LinkKind::kTerminal
                                                                    : LinkKind::kPlain;
  CallerLink link(&host, kind, io.streams.input.handle, io.streams.output.info.handle);
  io.host = &link;
  const StepOutcome stored = ConverseAndStore(door, link);
  // A break that came while the choice was stored ends nothing.
  const int code = stored.ok() ? EndStoredRun(door, LetBreaksGo(io)) : EndRun(door, stored);
  io.host = &host;  // the link ends here
  return code;
}

}  // namespace nextlogon
