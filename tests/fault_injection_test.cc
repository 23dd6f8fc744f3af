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
};

Recorded RecordGoodRun(bool character_device) {
  FakeHost host;
  Prepare(host, character_device);
  RunOutcome r = RunDoorOn(host, {"1"});
  EXPECT_EQ(r.exit_code, 0) << r.console;
  Recorded rec{host.calls,         host.Bytes("/board/USER.LST"), host.calls.size(),
               host.calls.size(), host.calls.size(),              host.output};
  for (size_t i = 0; i < host.calls.size(); ++i) {
    if (host.calls[i].target != "/board/USER.LST") continue;
    if (host.calls[i].op == Op::Write) {
      rec.write_back = i;
      rec.first_call_after_write_back = i + 1;
    }
    if (host.calls[i].op == Op::Sync) rec.final_delivery = i + 1;
  }
  return rec;
}

class EveryCallFailed : public ::testing::TestWithParam<bool> {};

TEST_P(EveryCallFailed, EndsWithTheNumberAndLeavesTheListAlone) {
  const bool character_device = GetParam();
  Recorded good = RecordGoodRun(character_device);
  ASSERT_GT(good.calls.size(), 10u);
  ASSERT_LT(good.first_call_after_write_back, good.calls.size());
  std::string original = board::UserListBytes(kUsers);

  // The errno each call fails with, in turn, and the number it must give.
  const struct {
    int error;
    int number;
    const char* words;
  } kErrors[] = {
      {EIO, 162, "Input/output error"},   {ENOSPC, 101, "No space left on device"},
      {EACCES, 5, "Permission denied"},   {ENOENT, 2, "No such file or directory"},
      {EMFILE, 4, "Too many open files"}, {EPIPE, 160, "Broken pipe"},
      {ENOTDIR, 3, "Not a directory"},    {EBADF, 103, "Bad file descriptor"},
  };
  for (size_t i = 0; i < good.calls.size(); ++i) {
    const Call& call = good.calls[i];
    const auto& e = kErrors[i % (sizeof kErrors / sizeof kErrors[0])];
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

    ASSERT_LT(i, host.calls.size()) << where;
    EXPECT_EQ(host.calls[i].ToString(), call.ToString()) << where << ": the run changed course";
    const bool caller_stream =
        (call.op == Op::Read || call.op == Op::Write) &&
        (call.target == "stdin" || call.target == "stdout");
    if (caller_stream && (e.error == EIO || e.error == EPIPE)) {
      // The caller's connection has gone: nobody to report to, nothing written.
      EXPECT_EQ(r.exit_code, 255) << where;
      EXPECT_EQ(r.output.find("Runtime error"), std::string::npos) << where;
      EXPECT_EQ(r.console.find("Runtime error"), std::string::npos) << where;
      EXPECT_NE(r.console.find("nextlogon: the caller hung up (" + NameInMessages(call.target) +
                               ": " + e.words + "); nothing written\n"),
                std::string::npos)
          << where << ": " << r.console;
      EXPECT_EQ(host.Bytes("/board/USER.LST"), original) << where;
      continue;
    }
    EXPECT_EQ(r.exit_code, e.number) << where;
    // The report goes where the caller's output goes; before the streams
    // are bound that is the console.
    bool bound = false;
    for (size_t k = 0; k < i; ++k) {
      bound |= good.calls[k].op == Op::OpenStandard && good.calls[k].target == "stdout";
    }
    const std::string& report_stream = bound ? r.output : r.console;
    char expected_report[32];
    std::snprintf(expected_report, sizeof expected_report, "Runtime error %03d at ", e.number);
    size_t report = report_stream.find(expected_report);
    ASSERT_NE(report, std::string::npos) << where << ": " << Printable(report_stream);
    EXPECT_EQ(report_stream.substr(report + 30, 3), ".\r\n") << where;
    if (bound) {
      EXPECT_EQ(report + 33, report_stream.size()) << where << ": the report is not last";
    }
    std::string line = "nextlogon: cannot ";
    size_t at = r.console.find(line);
    ASSERT_NE(at, std::string::npos) << where << ": " << r.console;
    std::string sysop = r.console.substr(at);
    EXPECT_NE(sysop.find(NameInMessages(call.target) + ": " + e.words + " (error " +
                         std::to_string(e.number) + ")\n"),
              std::string::npos)
        << where << ": " << sysop;

    const std::string& list = host.Bytes("/board/USER.LST");
    if (i < good.first_call_after_write_back) {
      EXPECT_EQ(list, original) << where;
    } else {
      EXPECT_EQ(list, good.list_after) << where;
    }
  }
}

TEST_P(EveryCallFailed, ABreakAtAnyCallEndsWith255AndNoReport) {
  const bool character_device = GetParam();
  Recorded good = RecordGoodRun(character_device);
  std::string original = board::UserListBytes(kUsers);
  for (size_t i = 0; i < good.calls.size(); ++i) {
    const std::string where = "call " + std::to_string(i) + " " + good.calls[i].ToString();
    FakeHost host;
    Prepare(host, character_device);
    host.break_at = i;
    RunOutcome r = RunDoorOn(host, {"1"});
    // A break that comes during the write-back and its sync is held: the
    // choice is stored and synced all the same.
    EXPECT_EQ(r.exit_code, i >= good.write_back ? 0 : 255) << where;
    if (good.calls[i].op == Op::Write && good.calls[i].target == "stdout") {
      // What was pending when the break came is still delivered.
      size_t delivered =
          i + 1 < good.calls.size() ? good.calls[i + 1].output_before : good.output.size();
      EXPECT_GE(r.output.size(), delivered) << where;
    }
    EXPECT_EQ(r.output.find("Runtime error"), std::string::npos) << where;
    EXPECT_EQ(r.console.find("Runtime error"), std::string::npos) << where;
    const std::string& list = host.Bytes("/board/USER.LST");
    EXPECT_EQ(list, i < good.write_back ? original : good.list_after) << where;
    if (i >= good.write_back) {
      bool synced = false;
      for (const Call& c : host.calls) synced |= c.op == Op::Sync && c.target == "/board/USER.LST";
      EXPECT_TRUE(synced) << where << ": the break skipped the sync";
    }
  }
}

TEST_P(EveryCallFailed, AShortReadOfARecordIs100AndOfAStreamItsEnd) {
  const bool character_device = GetParam();
  Recorded good = RecordGoodRun(character_device);
  std::string original = board::UserListBytes(kUsers);
  for (size_t i = 0; i < good.calls.size(); ++i) {
    const Call& call = good.calls[i];
    if (call.op != Op::Read) continue;
    const std::string where = "call " + std::to_string(i) + " " + call.ToString();
    FakeHost host;
    Prepare(host, character_device);
    host.fault = Fault{i, 0, true};
    RunOutcome r = RunDoorOn(host, {"1"});
    const std::string& list = host.Bytes("/board/USER.LST");
    if (call.target == "/board/STATUS.DAT" || call.target == "/board/USER.LST") {
      EXPECT_EQ(r.exit_code, 100) << where;
      EXPECT_NE(r.output.find("Runtime error 100 at "), std::string::npos) << where;
      EXPECT_EQ(list, original) << where;
    } else {
      // A line file or the caller's input that ends early simply ends: the
      // list is cut short, or the caller has gone.
      EXPECT_TRUE(r.exit_code == 0 || r.exit_code == 255) << where << ": " << r.exit_code;
      EXPECT_TRUE(list == original || list == good.list_after ||
                  StartMenuField(list, 1).substr(0, 5) == std::string("\x04"
                                                                      "MAIN"))
          << where;
      if (r.exit_code == 255) {
        EXPECT_EQ(list, original) << where;
      }
    }
  }
}

std::string OutputKind(const ::testing::TestParamInfo<bool>& param) {
  return param.param ? "CharacterDevice" : "Buffered";
}

INSTANTIATE_TEST_SUITE_P(BufferedAndCharacterDevice, EveryCallFailed, ::testing::Bool(),
                         OutputKind);

}  // namespace
}  // namespace nextlogon::testing
