#include <cstring>

#include "boardfiles/paths.h"
#include "door/banner.h"
#include "door/check.h"
#include "door/door_state.h"
#include "door/endings.h"
#include "door/screen.h"
#include "door/steps.h"
#include "host/telnet_host.h"
#include "support/text.h"
#include "version.h"

namespace nextlogon {

DoorState g_door;

namespace {

constexpr const char kUsage[] =
    "Usage: nextlogon RECORD [ANSI]\n"
    "       nextlogon --check [RECORD]\n"
    "Lets the caller choose the menu that their next logon starts at, and\n"
    "stores it in their record of the board's USER.LST.\n"
    "  RECORD   the caller's record number in USER.LST, counted from 0\n"
    "           (decimal, or hexadecimal after \"$\")\n"
    "  ANSI     1 when the caller's terminal understands ANSI colour\n"
    "  --check  take a run's steps on the board's files for RECORD (default 0),\n"
    "           reading only, and report what a run would find and where it\n"
    "           would fail; exit code 0 when a run would reach the prompt,\n"
    "           otherwise the error number a run would end with\n"
    "Run it in the directory that holds STRTMEN.DAT; STATUS.DAT is looked\n"
    "for there and then along PATH.\n"
    "The caller's connection is standard input and output; standard error is\n"
    "the sysop's console (a log file will do).\n"
    "Environment:\n"
    "  NEXTLOGON_IDLE  seconds a caller may stay silent at the prompt before\n"
    "                  the door ends with exit code 255 (default 300; 0: no limit)\n";

// How long a caller may stay silent: an idle caller must not hold the node
// until the line drops.
constexpr unsigned kDefaultIdleSeconds = 300;

unsigned IdleLimit() { return GetEnvCount("NEXTLOGON_IDLE", kDefaultIdleSeconds); }

// "--help" and "--version" alone are for people at a shell; a board never
// passes them, and they open no file.
bool AnswerShellQuestion() {
  if (ArgWord(2).size() != 0) return false;
  Text word = ArgWord(1);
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

void ResetDoorState() {
  g_door = DoorState{};
  ClearIo();
  ResetStreams();
}

void OpenBoardFiles(DoorState& door, int record_word) {
  ReadStatusFile(door.Status, door.StatusFound);
  OpenUserList(door.UserList, door.Status);
  OpenMenuList(door.MenuList);
  // A missing or malformed record word selects record 0.
  door.RecordNumber = ParseNumber(ArgWord(record_word).view()).value;
  ReadUserRecord(door.UserList, door.RecordNumber, door.Caller);
}

void RunDoor(const CommandLine& command_line) {
  SetCommandLine(command_line);
  ResetStreams();
  if (AnswerShellQuestion()) ExitProcess(0);
  DoorState& door = g_door;
  if (AsksForCheck()) RunCheck(door);

  RunEnding ending(door);
  SetEnding(&ending);
  BuildPadSpaces();
  ShowBanner(door);
  BindStandardStreams(kBindOutput, kBindInput);
  // From the first byte to the caller on, a link that takes and sends
  // nothing must not hold the node.
  door.IdleSeconds = IdleLimit();
  TheHost().SetIdleLimit(door.IdleSeconds);
  TelnetHost telnet(&TheHost());
  if (SpeaksTelnet(g_streams.input_info)) {
    SetHost(&telnet);
    SetIoResult(telnet.Start(g_streams.output.info.handle, g_streams.input.handle), kOutputName);
    CheckIo(kBindInput);
  }
  OpenBoardFiles(door, 1);
  door.AnsiEnabled = ArgWord(2).view() == "1";

  ShowHeader(door);
  ShowMenuList(door);
  const MenuChoice& chosen = AskSelection(door);
  ShowConfirmation(door, chosen);

  HoldBreaks();
  WriteUserRecord(door.UserList, door.RecordNumber, door.Caller, chosen.MenuName.view());
  // A break that came meanwhile ends nothing: the choice is stored.
  ending.Stored(LetBreaksGo());
}

}  // namespace nextlogon
