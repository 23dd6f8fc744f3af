// Every platform call that a good run makes, failed on purpose one at a
// time, as each platform reports the failure: the run must end with the
// right number, tell the sysop which file, and leave USER.LST as it was
// unless its write-back had already been made.
#include <gtest/gtest.h>

#include <cstdio>
#include <optional>
#include <ostream>
#include <string>
#include <tuple>
#include <vector>

#include "host/errors.h"
#include "testing/console_lines.h"
#include "testing/fake_board.h"
#include "testing/platform_errors.h"
#include "testing/printable.h"

namespace nextlogon::testing {
namespace {

const std::vector<board::UserFields> kUsers = {{"A", "MAIN"}, {"B", "MAIN"}, {"C", "MAIN"}};

void Prepare(FakeHost& host, bool character_device) {
  AddFakeBoard(host, kUsers);
  host.output_character_device = character_device;
  host.input = "x\r2\r";  // one rejected reply, so the prompt loop is covered too
}

std::string NameInMessages(const std::string& target) {
  if (target == "stdin") return "standard input";
  if (target == "stdout") return "standard output";
  if (target == "console") return "the console";
  return target;
}

struct Recorded {
  std::vector<Call> calls;
  std::string list_after;
  size_t write_back;                   // USER.LST's write: from here on breaks are held
  size_t first_call_after_write_back;  // the call after USER.LST's write
  size_t final_delivery;               // the calls from here deliver what is left
  std::string output;
  std::string console;
};

Recorded RecordGoodRun(bool character_device) {
  FakeHost host;
  Prepare(host, character_device);
  RunOutcome r = RunDoorOn(host, {"1"});
  EXPECT_EQ(r.exit_code, 0) << Untagged(r.console);
  Recorded rec{host.calls,        host.Bytes("/board/USER.LST"),
               host.calls.size(), host.calls.size(),
               host.calls.size(), host.output,
               host.console};
  size_t last_read = host.calls.size();
  size_t read_before = host.calls.size();
  for (size_t i = 0; i < host.calls.size(); ++i) {
    if (host.calls[i].target != "/board/USER.LST") continue;
    if (host.calls[i].op == Op::kRead) {
      read_before = last_read;
      last_read = i;
    }
    if (host.calls[i].op == Op::kWrite) {
      // The write-back starts with two reads: the record read again, to see
      // that it is still the caller's, and the look that it still stands
      // whole, just before the write.
      rec.write_back = read_before;
      rec.first_call_after_write_back = i + 1;
    }
    if (host.calls[i].op == Op::kSync) rec.final_delivery = i + 1;
  }
  return rec;
}

// The platforms whose failures a run meets: the Windows platform's in
// every build, the POSIX platform's where its errno table is built.
struct Platform {
  const char* name;
  PlatformErrors errors;
};

const Platform kPlatforms[] = {
#ifndef _WIN32
    {"Errno", ErrnoFor},
#endif
    {"WindowsCode", WindowsCodeFor},
};

void PrintTo(const Platform& platform, std::ostream* out) { *out << platform.name; }

// The error number that a call of each kind fails with, chosen from what
// such a call meets on a real system; each platform gives its own code and
// words for it. The first row whose kind and target (empty: any) fit the
// call counts, so a call added to the run changes nothing for the others.
// The caller's streams fail with errors that stay failures of the stream,
// not signs of a hang-up.
struct KindError {
  Op op;
  const char* target;
  int number;
};

const KindError kKindErrors[] = {
    {Op::kOpenStandard, "", kFileNotOpen},
    {Op::kOpen, "/board/STATUS.DAT", kAccessDenied},
    {Op::kOpen, "/board/USER.LST", kTooManyOpenFiles},
    {Op::kOpen, "", kFileNotFound},
    {Op::kRead, "stdin", kFileNotOpen},
    {Op::kRead, "", kHardwareFailure},
    {Op::kWrite, "stdout", kShortWrite},
    {Op::kWrite, "console", kWriteFault},
    {Op::kWrite, "", kShortWrite},
    {Op::kSync, "", kHardwareFailure},
    {Op::kClose, "", kHardwareFailure},
    {Op::kLookup, "", kAccessDenied},
    {Op::kCurrentDirectory, "", kAccessDenied},
    {Op::kFullName, "", kPathNotFound},
    {Op::kPause, "", kHardwareFailure},
};

const KindError* ErrorFor(const Call& call) {
  for (const KindError& e : kKindErrors) {
    if (e.op == call.op && (*e.target == '\0' || call.target == e.target)) return &e;
  }
  return nullptr;
}

// What the platform reports for the row's number on the call; where it has
// no such error for a call of that kind (no Windows code gives 103), its
// catch-all, the hardware failure.
std::optional<PlatformError> PlatformErrorFor(const Platform& platform, const KindError& e,
                                              const Call& call) {
  std::optional<PlatformError> error = platform.errors(e.number, call, false);
  return error ? error : platform.errors(kHardwareFailure, call, false);
}

std::string Described(const PlatformError& error) {
  return "code " + std::to_string(error.code) + " (" + error.reason + ")";
}

// What `call` fails with on `platform`; none, with the test failed and
// why, when either this test or the platform has no error for it.
std::optional<PlatformError> ErrorOn(const Platform& platform, const Call& call) {
  const KindError* kind = ErrorFor(call);
  if (kind == nullptr) {
    ADD_FAILURE() << "no error for a call like " << call.ToString();
    return std::nullopt;
  }
  std::optional<PlatformError> e = PlatformErrorFor(platform, *kind, call);
  if (!e) ADD_FAILURE() << "no " << platform.name << " error for " << call.ToString();
  return e;
}

// How each check names a case: the call of the good run and how it fails.
std::string FailingWith(size_t i, const Call& call, const PlatformError& error) {
  return "call " + std::to_string(i) + " " + call.ToString() + " failing with " + Described(error);
}

// The good run again on `host`, with call `i` failing with `error` (and
// every call like it after, when the fault `stays`).
RunOutcome RunFailing(FakeHost& host, bool character_device, size_t i, const PlatformError& error,
                      bool stays = false) {
  Prepare(host, character_device);
  host.fault = FaultOf(i, error, stays);
  return RunDoorOn(host, {"1"});
}

class EveryCallFailed : public ::testing::TestWithParam<std::tuple<bool, Platform>> {};

TEST_P(EveryCallFailed, EndsWithTheNumberAndLeavesTheListAlone) {
  const auto& [character_device, platform] = GetParam();
  Recorded good = RecordGoodRun(character_device);
  ASSERT_GT(good.calls.size(), 10u);
  ASSERT_LT(good.first_call_after_write_back, good.calls.size());
  std::string original = board::UserListBytes(kUsers);

  for (size_t i = 0; i < good.calls.size(); ++i) {
    const Call& call = good.calls[i];
    std::optional<PlatformError> e = ErrorOn(platform, call);
    ASSERT_TRUE(e) << "call " << i << " " << call.ToString();
    const std::string where = FailingWith(i, call, *e);
    FakeHost host;
    RunOutcome r = RunFailing(host, character_device, i, *e);
    if (i >= good.final_delivery) {
      // The choice is stored; what is lost of the last output changes nothing.
      EXPECT_EQ(r.exit_code, 0) << where;
      EXPECT_EQ(host.Bytes("/board/USER.LST"), good.list_after) << where;
      continue;
    }

    // A candidate of the search that cannot be examined counts as missing;
    // here no other candidate holds the file, and the sysop is told why.
    const bool searching = call.op == Op::kLookup && call.target.ends_with("STATUS.DAT");
    const int number = searching ? 2 : e->number;
    EXPECT_EQ(r.exit_code, number) << where;
    ASSERT_LT(i, host.calls.size()) << where;
    EXPECT_EQ(host.calls[i].ToString(), call.ToString()) << where << ": the run changed course";
    // The report goes to the caller's side whatever failed, and comes last.
    char expected_report[32];
    std::snprintf(expected_report, sizeof expected_report, "Runtime error %03d at ", number);
    size_t report = r.output.find(expected_report);
    ASSERT_NE(report, std::string::npos) << where << ": " << Printable(r.output);
    EXPECT_EQ(r.output.substr(report + 30, 3), ".\r\n") << where;
    EXPECT_EQ(report + 33, r.output.size()) << where << ": the report is not last";
    EXPECT_EQ(Untagged(r.console).find("Runtime error"), std::string::npos) << where;
    std::string line = "nextlogon: cannot ";
    size_t at = Untagged(r.console).find(line);
    ASSERT_NE(at, std::string::npos) << where << ": " << Untagged(r.console);
    std::string sysop = Untagged(r.console).substr(at);
    const std::string told =
        searching ? "(" + call.target + ": " + e->reason + "): No such file or directory"
                  : NameInMessages(call.target) + ": " + e->reason;
    EXPECT_NE(sysop.find(told + " (error " + std::to_string(number) + ")\n"), std::string::npos)
        << where << ": " << sysop;

    const std::string& list = host.Bytes("/board/USER.LST");
    if (i < good.first_call_after_write_back) {
      EXPECT_EQ(list, original) << where;
    } else {
      EXPECT_EQ(list, good.list_after) << where;
    }
  }
}

// How a caller's connection that has gone shows on each of the caller's
// streams, by the number the platform makes of it elsewhere: a terminal
// that hung up (EIO), a reset connection, a reader that left. A platform
// reports only some of them as a hang-up (no Windows code for one is 162).
struct HangUp {
  Op op;
  const char* target;
  int number;
};

const HangUp kHangUps[] = {
    {Op::kRead, "stdin", kHardwareFailure}, {Op::kRead, "stdin", kReadFault},
    {Op::kWrite, "stdout", kWriteFault},    {Op::kWrite, "stdout", kHardwareFailure},
    {Op::kWrite, "stdout", kReadFault},
};

TEST_P(EveryCallFailed, AHangUpOnTheCallersStreamsEndsWith255AndNoReport) {
  const auto& [character_device, platform] = GetParam();
  Recorded good = RecordGoodRun(character_device);
  std::string original = board::UserListBytes(kUsers);
  bool read_failed = false, write_failed = false;
  for (size_t i = 0; i < good.calls.size(); ++i) {
    const Call& call = good.calls[i];
    for (const HangUp& h : kHangUps) {
      if (call.op != h.op || call.target != h.target) continue;
      std::optional<PlatformError> e = platform.errors(h.number, call, true);
      if (!e) continue;
      (h.op == Op::kRead ? read_failed : write_failed) = true;
      const std::string where = FailingWith(i, call, *e);
      FakeHost host;
      RunOutcome r = RunFailing(host, character_device, i, *e);
      if (i >= good.final_delivery) {
        // The choice is stored; a caller gone before the last output changes nothing.
        EXPECT_EQ(r.exit_code, 0) << where;
        EXPECT_EQ(Untagged(r.console), good.console) << where;
        EXPECT_EQ(host.Bytes("/board/USER.LST"), good.list_after) << where;
        continue;
      }
      ASSERT_LT(i, good.write_back) << where;
      // Nobody is there to read a report: the caller's side gets nothing
      // more, the console one line, and the list stays as it was.
      EXPECT_EQ(r.exit_code, 255) << where;
      EXPECT_EQ(Printable(r.output), Printable(good.output.substr(0, call.output_before))) << where;
      EXPECT_EQ(Untagged(r.console), good.console + "nextlogon: the caller hung up (" +
                                         NameInMessages(call.target) + ": " + e->reason +
                                         "); nothing written\n")
          << where;
      EXPECT_EQ(host.Bytes("/board/USER.LST"), original) << where;
    }
  }
  // The reply's read and the screen's deliveries are among the calls.
  EXPECT_TRUE(read_failed && write_failed);
}

// A break, a kill or a short read: the same on every platform.
class EveryCallCutShort : public ::testing::TestWithParam<bool> {};

TEST_P(EveryCallCutShort, ABreakAtAnyCallEndsWith255AndNoReport) {
  const bool character_device = GetParam();
  Recorded good = RecordGoodRun(character_device);
  std::string original = board::UserListBytes(kUsers);
  for (size_t i = 0; i < good.calls.size(); ++i) {
    const Call& call = good.calls[i];
    const bool screen_write = call.op == Op::kWrite && call.target == "stdout";
    // What the caller has been sent once this call is over.
    const size_t delivered =
        i + 1 < good.calls.size() ? good.calls[i + 1].output_before : good.output.size();
    // A write may be cut short by the break after part of its bytes.
    const size_t size = screen_write ? delivered - call.output_before : 0;
    std::vector<size_t> cut_after = {0};
    if (size > 1) cut_after.push_back(size / 2);
    if (size > 2) cut_after.push_back(size - 1);
    for (size_t written : cut_after) {
      const std::string where = "call " + std::to_string(i) + " " + call.ToString() + " after " +
                                std::to_string(written) + " bytes";
      FakeHost host;
      Prepare(host, character_device);
      host.break_at = i;
      host.break_written = written;
      RunOutcome r = RunDoorOn(host, {"1"});
      // A break that comes during the write-back and its sync is held: the
      // choice is stored and synced all the same.
      EXPECT_EQ(r.exit_code, i >= good.write_back ? 0 : 255) << where;
      if (screen_write) {
        // What was pending when the break came is still delivered, once.
        EXPECT_EQ(Printable(r.output), Printable(good.output.substr(0, delivered))) << where;
      }
      EXPECT_EQ(r.output.find("Runtime error"), std::string::npos) << where;
      EXPECT_EQ(Untagged(r.console).find("Runtime error"), std::string::npos) << where;
      const std::string& list = host.Bytes("/board/USER.LST");
      EXPECT_EQ(list, i < good.write_back ? original : good.list_after) << where;
      if (i >= good.write_back) {
        bool synced = false;
        for (const Call& c : host.calls) {
          synced |= c.op == Op::kSync && c.target == "/board/USER.LST";
        }
        EXPECT_TRUE(synced) << where << ": the break skipped the sync";
      }
    }
  }
}

// A fault that stays: every call of the same kind on the same target fails
// from then on. The run ends as it does on the first failure alone, except
// that a stream that keeps failing (its writes, or its binding, which the
// report tries again) takes nothing more: not the report, not the sysop's
// line.
TEST_P(EveryCallFailed, AFaultThatStaysEndsAsTheFirstFailureDoes) {
  const auto& [character_device, platform] = GetParam();
  Recorded good = RecordGoodRun(character_device);
  for (size_t i = 0; i < good.calls.size(); ++i) {
    const Call& call = good.calls[i];
    std::optional<PlatformError> e = ErrorOn(platform, call);
    ASSERT_TRUE(e) << "call " << i << " " << call.ToString();
    const std::string where = "call " + std::to_string(i) + " " + call.ToString();
    FakeHost once;
    RunOutcome first = RunFailing(once, character_device, i, *e);
    FakeHost host;
    RunOutcome r = RunFailing(host, character_device, i, *e, true);
    EXPECT_EQ(r.exit_code, first.exit_code) << where;
    // A stream that cannot be bound again takes nothing more either.
    const bool stream = call.op == Op::kWrite || call.op == Op::kOpenStandard;
    const bool screen = stream && call.target == "stdout";
    const bool console = stream && call.target == "console";
    EXPECT_EQ(Printable(r.output),
              Printable(screen ? good.output.substr(0, call.output_before) : first.output))
        << where;
    EXPECT_EQ(Untagged(r.console),
              console ? good.console.substr(0, call.console_before) : Untagged(first.console))
        << where;
    EXPECT_EQ(host.Bytes("/board/USER.LST"), once.Bytes("/board/USER.LST")) << where;
  }
}

// A kill at any call: the call is never made, and the files keep only what
// was synced. Up to the sync USER.LST holds the old start menu, even when
// the write-back had already been made; from then on the new one.
TEST_P(EveryCallCutShort, AKillAtAnyCallLeavesTheOldOrTheNewRecord) {
  const bool character_device = GetParam();
  Recorded good = RecordGoodRun(character_device);
  std::string original = board::UserListBytes(kUsers);
  ASSERT_LT(good.write_back, good.final_delivery);
  const size_t sync = good.final_delivery - 1;
  for (size_t i = 0; i < good.calls.size(); ++i) {
    const std::string where =
        "killed at call " + std::to_string(i) + " " + good.calls[i].ToString();
    FakeHost host;
    Prepare(host, character_device);
    host.kill_at = i;
    RunOutcome r = RunDoorOn(host, {"1"});
    EXPECT_EQ(r.exit_code, kKilledExitCode) << where;
    EXPECT_EQ(host.calls.size(), i) << where;
    EXPECT_EQ(Printable(r.output), Printable(good.output.substr(0, good.calls[i].output_before)))
        << where;
    EXPECT_EQ(host.Bytes("/board/USER.LST"), i <= sync ? original : good.list_after) << where;
  }
}

TEST_P(EveryCallCutShort, AShortReadOfARecordIs100AndOfAStreamItsEnd) {
  const bool character_device = GetParam();
  Recorded good = RecordGoodRun(character_device);
  std::string original = board::UserListBytes(kUsers);
  // What each short read leads to follows from what that read was for. On
  // this board STRTMEN.DAT arrives whole in its first read and the next one
  // finds its end, and the caller's replies arrive in one read.
  size_t menu_reads = 0, input_reads = 0;
  for (const Call& call : good.calls) {
    menu_reads += call.op == Op::kRead && call.target == "/board/STRTMEN.DAT";
    input_reads += call.op == Op::kRead && call.target == "stdin";
  }
  ASSERT_EQ(menu_reads, 2u);
  ASSERT_EQ(input_reads, 1u);
  const std::string header = good.output.substr(0, good.output.find("  [1] - "));

  size_t menu_read = 0;
  for (size_t i = 0; i < good.calls.size(); ++i) {
    const Call& call = good.calls[i];
    if (call.op != Op::kRead) continue;
    const std::string where = "call " + std::to_string(i) + " " + call.ToString();
    int exit_code = 0;
    std::string output, console_has;
    bool console_whole = false;  // console_has is the whole console, not a part of it
    const std::string* list = &original;
    if (call.target == "/board/STATUS.DAT") {
      exit_code = 100;
      output = "Runtime error 100 at 0002:0030.\r\n";
      console_has = "nextlogon: cannot read record 0 of /board/STATUS.DAT";
    } else if (call.target == "/board/USER.LST" && i == good.write_back) {
      // The record read again to see whose it is finds the file ended.
      exit_code = 100;
      output = good.output + "Runtime error 100 at 0002:0070.\r\n";
      console_has =
          "nextlogon: cannot write record 1 of /board/USER.LST: the file ends before this record "
          "does";
    } else if (call.target == "/board/USER.LST" && i == good.write_back + 1) {
      // The look that the caller's record still stands whole finds the file
      // ended: nothing is written.
      exit_code = 100;
      output = good.output + "Runtime error 100 at 0002:0070.\r\n";
      console_has =
          "nextlogon: cannot write record 1 of /board/USER.LST: the file no longer holds this "
          "record whole";
    } else if (call.target == "/board/USER.LST") {
      exit_code = 100;
      output = "Runtime error 100 at 0002:0060.\r\n";
      console_has = "nextlogon: cannot read record 1 of /board/USER.LST";
    } else if (call.target == "/board/STRTMEN.DAT" && menu_read++ == 0) {
      // The list ends before its first line: one empty choice, which
      // neither "x" nor "2" is, and then the caller's input ends.
      exit_code = 255;
      const std::string prompt = "Enter Selection (1 to 1), B : ";
      output = header + "  [1] - \r\n\r\n" + prompt + prompt + prompt;
      console_has = "nextlogon: the caller hung up (standard input: end of data); nothing written";
    } else if (call.target == "/board/STRTMEN.DAT") {
      // The read that looks past the list's end: it ends there anyway.
      output = good.output;
      list = &good.list_after;
      console_has = Untagged(good.console);
      console_whole = true;
    } else if (call.target == "stdin") {
      // The caller's input ends before any reply.
      exit_code = 255;
      output = good.output.substr(0, call.output_before);
      console_has = "nextlogon: the caller hung up (standard input: end of data); nothing written";
    } else {
      ADD_FAILURE() << where << ": a read with no outcome given here";
      continue;
    }
    FakeHost host;
    Prepare(host, character_device);
    host.fault = Fault{i, 0, true};
    RunOutcome r = RunDoorOn(host, {"1"});
    EXPECT_EQ(r.exit_code, exit_code) << where << ": " << Untagged(r.console);
    EXPECT_EQ(Printable(r.output), Printable(output)) << where;
    if (console_whole) {
      EXPECT_EQ(Untagged(r.console), console_has) << where;
    } else {
      EXPECT_NE(Untagged(r.console).find(console_has), std::string::npos)
          << where << ": " << Untagged(r.console);
    }
    EXPECT_EQ(host.Bytes("/board/USER.LST"), *list) << where;
  }
}

std::string OutputKind(bool character_device) {
  return character_device ? "CharacterDevice" : "Buffered";
}

std::string OutputAndPlatform(const ::testing::TestParamInfo<std::tuple<bool, Platform>>& param) {
  return OutputKind(std::get<0>(param.param)) + "_" + std::get<1>(param.param).name;
}

INSTANTIATE_TEST_SUITE_P(EachOutputAndPlatform, EveryCallFailed,
                         ::testing::Combine(::testing::Bool(), ::testing::ValuesIn(kPlatforms)),
                         OutputAndPlatform);

INSTANTIATE_TEST_SUITE_P(BufferedAndCharacterDevice, EveryCallCutShort, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& param) {
                           return OutputKind(param.param);
                         });

}  // namespace
}  // namespace nextlogon::testing
