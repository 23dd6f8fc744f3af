#include <cstring>

#include "boardfiles/paths.h"
#include "door/banner.h"
#include "door/check.h"
#include "door/door_state.h"
#include "door/endings.h"
#include "door/screen.h"
#include "door/steps.h"
#include "host/telnet_host.h"
#include "usage.h"
#include "version.h"

namespace nextlogon {

namespace {

// How long a caller may stay silent: an idle caller must not hold the node
// until the line drops.
constexpr unsigned kDefaultIdleSeconds = 300;

// A value that is no whole number of seconds ("5m", "2.5", "-3") is no
// limit the sysop meant: the default holds, and the console says so.
unsigned IdleLimit(RunIo& io) {
  std::string_view value = GetEnvValue("NEXTLOGON_IDLE");
  if (value.empty()) return kDefaultIdleSeconds;
  ParsedNumber n = ParseNumber(value);
  if (n.ok && n.value >= 0) return static_cast<unsigned>(n.value);
  EndingLine line;
  line.Add("nextlogon: NEXTLOGON_IDLE=\"");
  line.AddVisible(value);
  line.Add("\" is not a whole number of seconds; the idle limit is ");
  line.AddNumber(kDefaultIdleSeconds);
  line.Add(" s\n");
  WriteToConsole(io, line.view());
  return kDefaultIdleSeconds;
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
  if (TheHost().OpenStandard(StandardStream::kOutput, &info).ok()) {
    size_t done = 0;
    TheHost().Write(info.handle, kStreamPosition, text, std::strlen(text), &done);
  }
  return true;
}

// A board that hands the door the caller's TCP connection itself leaves the
// telnet protocol to it; one that relays (a pipe, a Unix socket pair, a
// pseudo-terminal) speaks it for the door. NEXTLOGON_TELNET says so where
// the link cannot tell.
bool SpeaksTelnet(const StreamInfo& input) {
  std::string_view setting = GetEnvValue("NEXTLOGON_TELNET");
  if (setting == "1") return true;
  if (setting == "0") return false;
  return input.internet_socket;
}

}  // namespace

void OpenBoardFiles(DoorState& door, int record_word) {
  RunIo& io = door.io;
  ReadStatusFile(io, door.Status, door.StatusFound);
  OpenUserList(io, door.UserList, door.Status);
  OpenMenuList(io, door.MenuList);
  // A missing or malformed record word selects record 0.
  door.RecordNumber = ParseNumber(ArgWord(io, record_word).view()).value;
  ReadUserRecord(io, door.UserList, door.RecordNumber, door.Caller);
}

void RunDoor(DoorState& door, const CommandLine& command_line) {
  RunIo& io = door.io;
  io.command_line = command_line;
  ResetStreams(io);
  if (AnswerShellQuestion(io)) ExitProcess(0);
  if (AsksForCheck(io)) RunCheck(door);

  RunEnding ending(door);
  io.ending = &ending;
  ShowBanner(door);
  BindStandardStreams(io, kBindOutput, kBindInput);
  // From the first byte to the caller on, a link that takes and sends
  // nothing must not hold the node.
  door.IdleSeconds = IdleLimit(io);
  TheHost().SetIdleLimit(door.IdleSeconds);
  TelnetHost telnet(&TheHost());
  if (SpeaksTelnet(io.streams.input_info)) {
    SetHost(&telnet);
    SetIoResult(io, telnet.Start(io.streams.output.info.handle, io.streams.input.handle),
                kOutputName);
    CheckIo(io, kBindInput);
  }
  OpenBoardFiles(door, 1);
  door.AnsiEnabled = ArgWord(io, 2).view() == "1";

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
