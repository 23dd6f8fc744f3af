// Every platform call that a good run makes, failed on purpose one at a
// time: the run must end with the right number, tell the sysop which file,
// and leave USER.LST as it was unless its write-back had already been made.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>

#include "fake_board.h"
#include "printable.h"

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
  EXPECT_EQ(r.exit_code, 0) << r.console;
  Recorded rec{host.calls,        host.Bytes("/board/USER.LST"),
               host.calls.size(), host.calls.size(),
               host.calls.size(), host.output,
               host.console};
  size_t last_read = host.calls.size();
  for (size_t i = 0; i < host.calls.size(); ++i) {
    if (host.calls[i].target != "/board/USER.LST") continue;
    if (host.calls[i].op == Op::kRead) last_read = i;
    if (host.calls[i].op == Op::kWrite) {
      // The write-back starts with the look that the record still stands
      // whole, the read just before the write.
      rec.write_back = last_read;
      rec.first_call_after_write_back = i + 1;
    }
    if (host.calls[i].op == Op::kSync) rec.final_delivery = i + 1;
  }
  return rec;
}

// The errno that a call of each kind fails with, chosen from what such a
// call meets on a real system, and the number it must give. The first row
// whose kind and target (empty: any) fit the call counts, so a call added to
// the run changes nothing for the others. The caller's streams fail with
// errors that stay failures of the stream, not signs of a hang-up.
struct KindError {
  Op op;
  const char* target;
  int error;
  int number;
  const char* words;
};

const KindError kKindErrors[] = {
    {Op::kOpenStandard, "", EBADF, 103, "Bad file descriptor"},
    {Op::kOpen, "/board/STATUS.DAT", EACCES, 5, "Permission denied"},
    {Op::kOpen, "/board/USER.LST", EMFILE, 4, "Too many open files"},
    {Op::kOpen, "", ENOENT, 2, "No such file or directory"},
    {Op::kRead, "stdin", EBADF, 103, "Bad file descriptor"},
    {Op::kRead, "", EIO, 162, "Input/output error"},
    {Op::kWrite, "stdout", ENOSPC, 101, "No space left on device"},
    {Op::kWrite, "console", EPIPE, 160, "Broken pipe"},
    {Op::kWrite, "", EDQUOT, 101, "Disk quota exceeded"},
    {Op::kSync, "", EIO, 162, "Input/output error"},
    {Op::kClose, "", EIO, 162, "Input/output error"},
    {Op::kLookup, "", EACCES, 5, "Permission denied"},
    {Op::kCurrentDirectory, "", EACCES, 5, "Permission denied"},
    {Op::kFullName, "", ENOTDIR, 3, "Not a directory"},
    {Op::kPause, "", EINVAL, 162, "Invalid argument"},
};

const KindError* ErrorFor(const Call& call) {
  for (const KindError& e : kKindErrors) {
    if (e.op == call.op && (*e.target == '\0' || call.target == e.target)) return &e;
  }
  return nullptr;
}

class EveryCallFailed : public ::testing::TestWithParam<bool> {};

TEST_P(EveryCallFailed, EndsWithTheNumberAndLeavesTheListAlone) {
  const bool character_device = GetParam();
  Recorded good = RecordGoodRun(character_device);
  ASSERT_GT(good.calls.size(), 10u);
  ASSERT_LT(good.first_call_after_write_back, good.calls.size());
  std::string original = board::UserListBytes(kUsers);

  for (size_t i = 0; i < good.calls.size(); ++i) {
    const Call& call = good.calls[i];
    const KindError* kind = ErrorFor(call);
    ASSERT_NE(kind, nullptr) << "no errno for a call like " << call.ToString();
    const KindError& e = *kind;
    const std::string where =
        "call " + std::to_string(i) + " " + call.ToString() + " failing with " + e.words;
    FakeHost host;
    Prepare(host, character_device);
    host.fault = FaultWithErrno(i, e.error);
    RunOutcome r = RunDoorOn(host, {"1"});
    if (i >= good.final_delivery) {
      // The choice is stored; what is lost of the last output changes nothing.
      EXPECT_EQ(r.exit_code, 0) << where;
      EXPECT_EQ(host.Bytes("/board/USER.LST"), good.list_after) << where;
      continue;
    }

    // A candidate of the search that cannot be examined counts as missing;
    // here no other candidate holds the file, and the sysop is told why.
    const bool searching = call.op == Op::kLookup && call.target.ends_with("STATUS.DAT");
    const int number = searching ? 2 : e.number;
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
    EXPECT_EQ(r.console.find("Runtime error"), std::string::npos) << where;
    std::string line = "nextlogon: cannot ";
    size_t at = r.console.find(line);
    ASSERT_NE(at, std::string::npos) << where << ": " << r.console;
    std::string sysop = r.console.substr(at);
    const std::string told =
        searching ? "(" + call.target + ": " + e.words + "): No such file or directory"
                  : NameInMessages(call.target) + ": " + e.words;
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
// streams: a terminal that hung up, a reset connection, a reader that left.
struct HangUp {
  Op op;
  const char* target;
  int error;
  const char* words;
};

const HangUp kHangUps[] = {
    {Op::kRead, "stdin", EIO, "Input/output error"},
    {Op::kRead, "stdin", ECONNRESET, "Connection reset by peer"},
    {Op::kWrite, "stdout", EPIPE, "Broken pipe"},
    {Op::kWrite, "stdout", EIO, "Input/output error"},
    {Op::kWrite, "stdout", ECONNRESET, "Connection reset by peer"},
};

TEST_P(EveryCallFailed, AHangUpOnTheCallersStreamsEndsWith255AndNoReport) {
  const bool character_device = GetParam();
  Recorded good = RecordGoodRun(character_device);
  std::string original = board::UserListBytes(kUsers);
  bool read_failed = false, write_failed = false;
  for (size_t i = 0; i < good.calls.size(); ++i) {
    const Call& call = good.calls[i];
    for (const HangUp& h : kHangUps) {
      if (call.op != h.op || call.target != h.target) continue;
      (h.op == Op::kRead ? read_failed : write_failed) = true;
      const std::string where =
          "call " + std::to_string(i) + " " + call.ToString() + " failing with " + h.words;
      FakeHost host;
      Prepare(host, character_device);
      host.fault = FaultWithErrno(i, h.error);
      RunOutcome r = RunDoorOn(host, {"1"});
      if (i >= good.final_delivery) {
        // The choice is stored; a caller gone before the last output changes nothing.
        EXPECT_EQ(r.exit_code, 0) << where;
        EXPECT_EQ(r.console, good.console) << where;
        EXPECT_EQ(host.Bytes("/board/USER.LST"), good.list_after) << where;
        continue;
      }
      ASSERT_LT(i, good.write_back) << where;
      // Nobody is there to read a report: the caller's side gets nothing
      // more, the console one line, and the list stays as it was.
      EXPECT_EQ(r.exit_code, 255) << where;
      EXPECT_EQ(Printable(r.output), Printable(good.output.substr(0, call.output_before))) << where;
      EXPECT_EQ(r.console, good.console + "nextlogon: the caller hung up (" +
                               NameInMessages(call.target) + ": " + h.words +
                               "); nothing written\n")
          << where;
      EXPECT_EQ(host.Bytes("/board/USER.LST"), original) << where;
    }
  }
  // The reply's read and the screen's deliveries are among the calls.
  EXPECT_TRUE(read_failed && write_failed);
}

TEST_P(EveryCallFailed, ABreakAtAnyCallEndsWith255AndNoReport) {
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
      EXPECT_EQ(r.console.find("Runtime error"), std::string::npos) << where;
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
  const bool character_device = GetParam();
  Recorded good = RecordGoodRun(character_device);
  for (size_t i = 0; i < good.calls.size(); ++i) {
    const Call& call = good.calls[i];
    const KindError* kind = ErrorFor(call);
    ASSERT_NE(kind, nullptr) << "no errno for a call like " << call.ToString();
    const std::string where = "call " + std::to_string(i) + " " + call.ToString();
    FakeHost once;
    Prepare(once, character_device);
    once.fault = FaultWithErrno(i, kind->error);
    RunOutcome first = RunDoorOn(once, {"1"});
    FakeHost host;
    Prepare(host, character_device);
    host.fault = FaultWithErrno(i, kind->error, true);
    RunOutcome r = RunDoorOn(host, {"1"});
    EXPECT_EQ(r.exit_code, first.exit_code) << where;
    // A stream that cannot be bound again takes nothing more either.
    const bool stream = call.op == Op::kWrite || call.op == Op::kOpenStandard;
    const bool screen = stream && call.target == "stdout";
    const bool console = stream && call.target == "console";
    EXPECT_EQ(Printable(r.output),
              Printable(screen ? good.output.substr(0, call.output_before) : first.output))
        << where;
    EXPECT_EQ(r.console, console ? good.console.substr(0, call.console_before) : first.console)
        << where;
    EXPECT_EQ(host.Bytes("/board/USER.LST"), once.Bytes("/board/USER.LST")) << where;
  }
}

// A kill at any call: the call is never made, and the files keep only what
// was synced. Up to the sync USER.LST holds the old start menu, even when
// the write-back had already been made; from then on the new one.
TEST_P(EveryCallFailed, AKillAtAnyCallLeavesTheOldOrTheNewRecord) {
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

TEST_P(EveryCallFailed, AShortReadOfARecordIs100AndOfAStreamItsEnd) {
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
    const std::string* list = &original;
    if (call.target == "/board/STATUS.DAT") {
      exit_code = 100;
      output = "Runtime error 100 at 0002:0030.\r\n";
      console_has = "nextlogon: cannot read record 0 of /board/STATUS.DAT";
    } else if (call.target == "/board/USER.LST" && i == good.write_back) {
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
    } else if (call.target == "/board/STRTMEN.DAT") {
      // The read that looks past the list's end: it ends there anyway.
      output = good.output;
      list = &good.list_after;
    } else if (call.target == "stdin") {
      // The caller's input ends before any reply.
      exit_code = 255;
      output = good.output.substr(0, call.output_before);
    } else {
      ADD_FAILURE() << where << ": a read with no outcome given here";
      continue;
    }
    FakeHost host;
    Prepare(host, character_device);
    host.fault = Fault{i, 0, true};
    RunOutcome r = RunDoorOn(host, {"1"});
    EXPECT_EQ(r.exit_code, exit_code) << where << ": " << r.console;
    EXPECT_EQ(Printable(r.output), Printable(output)) << where;
    EXPECT_NE(r.console.find(console_has), std::string::npos) << where << ": " << r.console;
    EXPECT_EQ(host.Bytes("/board/USER.LST"), *list) << where;
  }
}

std::string OutputKind(const ::testing::TestParamInfo<bool>& param) {
  return param.param ? "CharacterDevice" : "Buffered";
}

INSTANTIATE_TEST_SUITE_P(BufferedAndCharacterDevice, EveryCallFailed, ::testing::Bool(),
                         OutputKind);

}  // namespace
}  // namespace nextlogon::testing
