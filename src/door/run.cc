#include <cstring>

#include "boardfiles/paths.h"
#include "door/banner.h"
#include "door/check.h"
#include "door/door_state.h"
#include "door/endings.h"
#include "door/screen.h"
#include "door/settings.h"
#include "door/steps.h"
#include "host/errors.h"
#include "link/caller_link.h"
#include "usage.h"
#include "version.h"

namespace nextlogon {

namespace {

// A value the door cannot take is no setting the sysop meant: the default
// holds, and the console says so.
void TellOfSetting(RunIo& io, int32_t record, const char* name, const Setting& setting,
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
  TellSysop(io, record, line.view());
}

void TellOfIdleLimit(RunIo& io, int32_t record, const Setting& setting, unsigned seconds) {
  EndingLine used;
  used.Add("the idle limit is ");
  used.AddNumber(seconds);
  used.Add(" s");
  TellOfSetting(io, record, "NEXTLOGON_IDLE", setting, "is not a whole number of seconds",
                used.view());
}

bool Utf8Texts(RunIo& io, int32_t record) {
  Setting setting;
  bool utf8 = Utf8Setting(*io.host, &setting);
  TellOfSetting(io, record, "NEXTLOGON_CHARSET", setting, "is not cp437 or utf-8",
                "the board's texts go as stored (cp437)");
  return utf8;
}

// "--help" and "--version" alone are for people at a shell; a board never
// passes them, and they open no file.
bool AnswerShellQuestion(const RunIo& io) {
  if (ArgWord(io, 2).size() != 0) return false;
  Text word = ArgWord(io, 1);
  const char* text = nullptr;
  if (word.view() == "--help") text = kUsage;
  if (word.view() == "--version") text = "nextlogon " NEXTLOGON_VERSION "\n";
  if (text == nullptr) return false;
  StreamInfo info;
  if (io.host->OpenStandard(StandardStream::kOutput, &info).ok()) {
    size_t done = 0;
    io.host->Write(info.handle, kStreamPosition, text, std::strlen(text), &done);
  }
  return true;
}

// A board that hands the door the caller's TCP connection itself leaves the
// telnet protocol to it; one that relays (a pipe, a Unix socket pair, a
// pseudo-terminal) speaks it for the door. NEXTLOGON_TELNET says so where
// the link cannot tell.
bool SpeaksTelnet(TelnetChoice choice, const StreamInfo& input) {
  if (choice == TelnetChoice::kByLink) return input.internet_socket;
  return choice == TelnetChoice::kOn;
}

void TellOfTelnet(RunIo& io, int32_t record, const Setting& setting) {
  TellOfSetting(io, record, "NEXTLOGON_TELNET", setting, "is not 0 or 1",
                "telnet is spoken on a TCP connection only");
}

}  // namespace

// A board that hands the door the caller's socket by number: the socket
// stands for standard input and output. A number that names no socket ends
// the run where the streams are bound, since the caller is on no other link.
void TakeCallerSocket(RunIo& io) {
  Setting setting;
  uint64_t number = 0;
  if (!CallerSocketSetting(*io.host, &setting, &number)) return;
  HostResult r = setting.taken ? io.host->UseCallerSocket(number)
                               : HostError(kInvalidHandle, "the value is not a handle's number");
  SetIoResult(io, r, "NEXTLOGON_SOCKET");
  CheckIo(io, kBindOutput);
}

void OpenBoardFiles(DoorState& door, int record_word) {
  RunIo& io = door.io;
  ReadStatusFile(io, door.Status, door.StatusFound);
  OpenUserList(io, door.UserList, door.Status);
  OpenMenuList(io, door.MenuList);
  // A missing or malformed record word selects record 0.
  door.RecordNumber = ParseNumber(ArgWord(io, record_word).view()).value;
  ReadUserRecord(io, door.UserList, door.RecordNumber, door.Caller);
}

void RunDoor(DoorState& door, Host& host, const CommandLine& command_line) {
  RunIo& io = door.io;
  io.host = &host;
  io.command_line = command_line;
  ResetStreams(io);
  if (AnswerShellQuestion(io)) host.Exit(0);
  if (AsksForCheck(io)) RunCheck(door);

  // Known from the start: every console line of the call names it.
  door.RecordNumber = ParseNumber(ArgWord(io, 1).view()).value;
  RunEnding ending(door);
  io.ending = &ending;
  // Read before the terminal is set: telnet over a terminal needs every
  // byte the client sends.
  Setting telnet_setting;
  const TelnetChoice telnet = TelnetSetting(host, &telnet_setting);
  const bool terminal_set = host.PrepareCallerLink(
      telnet == TelnetChoice::kOn ? TerminalUse::kBytes : TerminalUse::kKeys);
  // Set before the banner, though told after it: the console's own bound
  // never outlasts the idle limit either. The caller's clock starts only
  // at the first wait on the caller's link.
  Setting idle_setting;
  door.IdleSeconds = IdleLimitSetting(host, &idle_setting);
  host.SetIdleLimit(door.IdleSeconds);
  ShowBanner(door);
  TakeCallerSocket(io);
  BindStandardStreams(io, kBindOutput, kBindInput);
  TellOfIdleLimit(io, door.RecordNumber, idle_setting, door.IdleSeconds);
  TellOfTelnet(io, door.RecordNumber, telnet_setting);
  // From here the caller's streams go through the link, and so does the
  // rest of the run.
  const LinkKind kind = SpeaksTelnet(telnet, io.streams.input_info) ? LinkKind::kTelnet
                        : terminal_set                              ? LinkKind::kTerminal
                                                                    : LinkKind::kPlain;
  CallerLink link(&host, kind, io.streams.input.handle, io.streams.output.info.handle);
  io.host = &link;
  SetIoResult(io, link.Start(), kOutputName);
  CheckIo(io, kBindInput);
  OpenBoardFiles(door, 1);
  door.AnsiEnabled = ArgWord(io, 2).view() == "1";
  door.Utf8Texts = Utf8Texts(io, door.RecordNumber);
  link.set_utf8(door.Utf8Texts);

  ShowHeader(door);
  ShowMenuList(door);
  const MenuChoice& chosen = AskSelection(door);
  ShowConfirmation(door, chosen);

  HoldBreaks(io);
  WriteUserRecord(io, door.UserList, door.RecordNumber, door.Caller, chosen.MenuName.view());
  // A break that came meanwhile ends nothing: the choice is stored.
  ending.Stored(LetBreaksGo(io));
}

}  // namespace nextlogon
