#include <cstdlib>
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
void TellOfSetting(DoorState& door, const char* name, const Setting& setting, std::string_view why,
                   std::string_view used) {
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

void TellOfIdleLimit(DoorState& door, const Setting& setting, unsigned seconds) {
  EndingLine used;
  used.Add("the idle limit is ");
  used.AddNumber(seconds);
  used.Add(" s");
  TellOfSetting(door, "NEXTLOGON_IDLE", setting, "is not a whole number of seconds", used.view());
}

bool Utf8Texts(DoorState& door) {
  Setting setting;
  bool utf8 = Utf8Setting(*door.io.host, &setting);
  TellOfSetting(door, "NEXTLOGON_CHARSET", setting, "is not cp437 or utf-8",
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

void TellOfTelnet(DoorState& door, const Setting& setting) {
  TellOfSetting(door, "NEXTLOGON_TELNET", setting, "is not 0 or 1",
                "telnet is spoken on a TCP connection only");
}

bool IsDropWord(const RunIo& io, std::string_view word) {
  if (word.size() < 2 || word[1] != 'D') return false;
  return word[0] == '-' || (word[0] == '/' && io.host->NameStyle() == PathStyle::kDriveLetter);
}

// "-D PATH" or "-DPATH" (and "/D" where names carry drive letters) from
// word `first` on. The drop file names the caller's record and colour, so
// a word beside it that would name them too is no command line a board
// meant. False with the reason in `why` for such a command line.
bool TakeDropWords(DoorState& door, int first, const char** why) {
  RunIo& io = door.io;
  *why = nullptr;
  for (int n = first; n <= first + 2; ++n) {
    Text word = ArgWord(io, n);
    if (!IsDropWord(io, word.view())) continue;
    if (n != first) {
      *why = "a record word beside -D: the drop file names the caller's record";
      return false;
    }
    int next = n + 1;
    if (word.size() == 2) {
      door.DropPath = ArgWord(io, n + 1);
      next = n + 2;
    } else {
      door.DropPath.assign(word.view().substr(2));
    }
    if (door.DropPath.size() == 0) {
      *why = "-D names no drop file";
      return false;
    }
    if (ArgWord(io, next).size() != 0) {
      *why = "a word after the drop file: the drop file names the caller's record and colour";
      return false;
    }
    door.DropGiven = true;
    return true;
  }
  return true;
}

// A command line the door cannot take opens nothing: the sysop sees how it
// is used, and why this one is not.
[[noreturn]] void RefuseCommandLine(DoorState& door, const char* why) {
  RunIo& io = door.io;
  StreamInfo info;
  if (io.host->OpenStandard(StandardStream::kOutput, &info).ok()) {
    size_t done = 0;
    io.host->Write(info.handle, kStreamPosition, kUsage, std::strlen(kUsage), &done);
  }
  EndingLine line;
  line.Add("nextlogon: ");
  line.Add(why);
  line.Add("; nothing opened");
  TellSysop(io, 0, kNoNode, line.view());
  io.host->Exit(kEndedEarly);
  std::abort();
}

}  // namespace

void TakeDropFile(DoorState& door) {
  RunIo& io = door.io;
  FindDropFile(io, door.DropPath.view(), door.Drop);
  ReadDropFile(io, door.Drop);
  door.DropRead = true;
  door.RecordNumber = door.Drop.record - 1;
  door.AnsiEnabled = door.Drop.ansi;
}

// A board that hands the door the caller's socket by number: the socket
// stands for standard input and output. A number that names no socket ends
// the run where the streams are bound, since the caller is on no other link.
// The setting wins over a drop file: a sysop sets it for the door alone.
void TakeCallerSocket(DoorState& door) {
  RunIo& io = door.io;
  Setting setting;
  uint64_t number = 0;
  if (!CallerSocketSetting(*io.host, &setting, &number)) {
    if (!door.DropRead || !DropNamesSocket(door.Drop)) return;
    SetIoResult(io, io.host->UseCallerSocket(static_cast<uint64_t>(door.Drop.handle)),
                door.Drop.name.view());
    CheckIo(io, kBindOutput);
    return;
  }
  HostResult r = setting.taken ? io.host->UseCallerSocket(number)
                               : HostError(kInvalidHandle, "the value is not a handle's number");
  SetIoResult(io, r, "NEXTLOGON_SOCKET");
  CheckIo(io, kBindOutput);
}

void OpenBoardFiles(DoorState& door) {
  RunIo& io = door.io;
  ReadStatusFile(io, door.Status, door.StatusFound);
  OpenUserList(io, door.UserList, door.Status);
  OpenMenuList(io, door.MenuList);
  ReadUserRecord(io, door.UserList, door.RecordNumber, door.Caller);
  if (door.DropGiven) {
    ProveCaller(io, door.Drop, door.UserList.name, door.RecordNumber, door.Caller.UserName.view());
  }
}

void RunDoor(DoorState& door, Host& host, const CommandLine& command_line) {
  RunIo& io = door.io;
  io.host = &host;
  io.command_line = command_line;
  SplitCommandLine(io);
  ResetStreams(io);
  if (AnswerShellQuestion(io)) host.Exit(0);
  const char* refused = nullptr;
  if (!TakeDropWords(door, AsksForCheck(io) ? 2 : 1, &refused)) RefuseCommandLine(door, refused);
  if (AsksForCheck(io)) RunCheck(door);

  // Known from the start: every console line of the call names it. A
  // missing or malformed record word selects record 0.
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
  // Before the link is bound: the drop file may name it.
  if (door.DropGiven) TakeDropFile(door);
  TakeCallerSocket(door);
  BindStandardStreams(io, kBindOutput, kBindInput);
  TellOfIdleLimit(door, idle_setting, door.IdleSeconds);
  TellOfTelnet(door, telnet_setting);
  // From here the caller's streams go through the link, and so does the
  // rest of the run.
  const LinkKind kind = SpeaksTelnet(telnet, io.streams.input_info) ? LinkKind::kTelnet
                        : terminal_set                              ? LinkKind::kTerminal
                                                                    : LinkKind::kPlain;
  CallerLink link(&host, kind, io.streams.input.handle, io.streams.output.info.handle);
  io.host = &link;
  SetIoResult(io, link.Start(), kOutputName);
  CheckIo(io, kBindInput);
  OpenBoardFiles(door);
  if (!door.DropGiven) door.AnsiEnabled = ArgWord(io, 2).view() == "1";
  door.Utf8Texts = Utf8Texts(door);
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
