#include "door/door.h"

#include <cstring>

#include "door/check.h"
#include "door/endings.h"
#include "door/run.h"
#include "door/steps.h"
#include "usage.h"
#include "version.h"

namespace nextlogon {

namespace {

// "--help" and "--version" alone are for people at a shell; a board never
// passes them, and they open no file.
bool AnswerShellQuestion(const RunContext& io) {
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

bool IsDropWord(const RunContext& io, std::string_view word) {
  if (word.size() < 2 || word[1] != 'D') return false;
  return word[0] == '-' || (word[0] == '/' && io.host->PathStyleInUse() == PathStyle::kDriveLetter);
}

// "-D PATH" or "-DPATH" (and "/D" where names carry drive letters) from
// word `first` on. The drop file names the caller's record and colour, so
// a word beside it that would name them too is no command line a board
// meant. False with the reason in `why` for such a command line.
bool TakeDropWords(DoorState& door, int first, const char** why) {
  RunContext& io = door.io;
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
// is used, and why this one is not. Gives the exit code.
int RefuseCommandLine(DoorState& door, const char* why) {
  RunContext& io = door.io;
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
  return kEndedEarly;
}

}  // namespace

int RunDoor(DoorState& door, Host& host, const CommandLine& command_line) {
  RunContext& io = door.io;
  io.host = &host;
  io.command_line = command_line;
  SplitCommandLine(io);
  ResetStreams(io);
  if (AnswerShellQuestion(io)) return 0;
  const bool check = AsksForCheck(io);
  const char* refused = nullptr;
  if (!TakeDropWords(door, check ? 2 : 1, &refused)) return RefuseCommandLine(door, refused);
  ReadSettings(host, &door.Settings);
  // Read once, here: every console line of the call names it, and the
  // drop file, once read, gives it instead.
  door.RecordWord = ArgWord(io, check ? 2 : 1);
  const ParsedNumber record = ParseNumber(door.RecordWord.view());
  door.RecordNumber = record.value;
  door.RecordWordIsNumber = record.ok;
  return check ? RunCheck(door) : RunCall(door);
}

}  // namespace nextlogon
