// What a board can do to the door: callers who vanish or flood it, kills at
// any moment, other nodes using the same USER.LST at the same time.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <random>

#include "testing/console_lines.h"
#include "testing/door_process.h"
#include "testing/example_screen.h"
#include "testing/printable.h"

namespace nextlogon::testing {
namespace {

// GCC says so with a macro, clang with __has_feature.
#if defined(__SANITIZE_ADDRESS__)
#define NEXTLOGON_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define NEXTLOGON_ADDRESS_SANITIZER 1
#endif
#endif
#if defined(NEXTLOGON_ADDRESS_SANITIZER)
constexpr bool kSanitized = true;  // the sanitizers' own memory dwarfs the door's
#else
constexpr bool kSanitized = false;
#endif

class Reliability : public ::testing::Test {
 protected:
  void SetUp() override {
    board_.WriteBoard({{"FIRST", "NONE"}, {"SECOND", "NONE"}, {"THIRD", "NONE"}}, kExampleMenus);
    original_ = board_.Read("USER.LST");
  }
  DoorOptions Options(std::vector<std::string> args) const {
    DoorOptions o;
    o.args = std::move(args);
    o.cwd = board_.dir();
    return o;
  }
  // The list as it must be: the original with these records' StartMenu set.
  std::string Expected(const std::vector<std::pair<size_t, std::string>>& changes) const {
    std::string list = original_;
    for (const auto& [record, menu] : changes) {
      list[record * 893 + 825] = static_cast<char>(menu.size());
      list.replace(record * 893 + 826, menu.size(), menu);
    }
    return list;
  }

  ScratchBoard board_;
  std::string original_;
};

TEST_F(Reliability, AFloodWithoutALineEndKeepsMemoryFlat) {
  LiveDoor door(Options({"0"}), false);
  ASSERT_TRUE(door.WaitFor("First : "));
  // 16 MiB is four times the bound below: a door that kept what it read,
  // or any fixed share of it, is over the bound long before the end.
  std::string chunk(1 << 20, 'x');
  for (int i = 0; i < 16; ++i) door.Send(chunk);
  // The door's own peak, taken while it still runs with the whole flood read.
  ASSERT_TRUE(door.WaitUntilInputTaken()) << "the door stopped reading the flood";
  long peak_kb = door.PeakResidentKb();
  ProcessResult r = door.Finish();
  // The reply is its first 255 characters, rejected; then the data ends.
  EXPECT_EQ(r.exit_code, 255);
  EXPECT_GT(peak_kb, 0) << "the door's peak resident set could not be read";
  if (!kSanitized) {
    EXPECT_LT(peak_kb, 4096) << "peak resident set in KiB";
  }
  EXPECT_EQ(board_.Read("USER.LST"), original_);
}

TEST_F(Reliability, AKillAtAnyMomentLeavesTheOldOrTheNewStartMenu) {
  const std::string changed = Expected({{1, "FILES"}});
  // The kills must span a whole run, however long a run takes on this
  // build and machine. The quickest of a few runs is what the door itself
  // needs; a slower one only measured a machine busy with something else.
  long quickest_us = LONG_MAX;
  for (int i = 0; i < 5; ++i) {
    board_.Write("USER.LST", original_);
    auto start = std::chrono::steady_clock::now();
    LiveDoor door(Options({"1"}), false);
    door.Send("2\r");
    ASSERT_EQ(door.Finish().exit_code, 0);
    auto took = std::chrono::duration_cast<std::chrono::microseconds>(
        std::chrono::steady_clock::now() - start);
    quickest_us = std::min<long>(quickest_us, static_cast<long>(took.count()));
  }
  // Runs slowed by load later on are met by widening the span when no
  // kill has landed after the run's end yet, and narrowing it when none
  // has landed before the write-back; within a bounded number of runs.
  std::mt19937 random(20261218);
  long span_us = quickest_us * 3 / 2;
  int old_seen = 0, new_seen = 0;
  const int kFewestRuns = 150, kMostRuns = 600, kAdjustEvery = 50;
  for (int run = 0; run < kMostRuns && (run < kFewestRuns || !old_seen || !new_seen); ++run) {
    if (run > 0 && run % kAdjustEvery == 0) {
      if (!new_seen) span_us *= 2;
      if (!old_seen) span_us = std::max<long>(span_us / 2, 1);
    }
    board_.Write("USER.LST", original_);
    DoorOptions o = Options({"1"});
    LiveDoor door(o, false);
    door.Send("2\r");
    // Not a sleep: a random point in the run at which to kill it.
    long wait = std::uniform_int_distribution<long>(0, span_us)(random);
    auto until = std::chrono::steady_clock::now() + std::chrono::microseconds(wait);
    while (std::chrono::steady_clock::now() < until) {
    }
    door.Signal(SIGKILL);
    door.Finish();
    std::string list = board_.Read("USER.LST");
    ASSERT_TRUE(list == original_ || list == changed)
        << "run " << run << " killed after " << wait << " us: record 1's start menu is "
        << Printable(list.substr(893 + 825, 9));
    (list == original_ ? old_seen : new_seen)++;
  }
  // Both outcomes must have happened, or the kills did not span the run.
  EXPECT_GT(old_seen, 0) << "no run was killed before the write-back; span " << span_us << " us";
  EXPECT_GT(new_seen, 0) << "no run was killed after the sync; span " << span_us << " us";
}

TEST_F(Reliability, TwoCallersAtOnceEachKeepTheirChoice) {
  LiveDoor first(Options({"0"}), false);
  LiveDoor third(Options({"2"}), false);
  ASSERT_TRUE(first.WaitFor("First : "));
  ASSERT_TRUE(third.WaitFor("Third : "));
  third.Send("1\r");
  ProcessResult t = third.Finish();
  first.Send("2\r");
  ProcessResult f = first.Finish();
  EXPECT_EQ(t.exit_code, 0) << t.err;
  EXPECT_EQ(f.exit_code, 0) << f.err;
  EXPECT_EQ(board_.Read("USER.LST"), Expected({{0, "FILES"}, {2, "MAIN"}}));
}

TEST_F(Reliability, AChangeMadeToTheRecordWhileTheCallerChoosesSurvives) {
  LiveDoor door(Options({"1"}), false);
  ASSERT_TRUE(door.WaitFor("Second : "));
  // Another node changes a field before and one past the start menu (the
  // name stays the caller's: a record renamed is another user's).
  int fd = open(board_.Path("USER.LST").c_str(), O_WRONLY);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(pwrite(fd, "QQ", 2, 893 + 400), 2);
  ASSERT_EQ(pwrite(fd, "ZZ", 2, 893 + 850), 2);
  close(fd);
  door.Send("2\r");
  ProcessResult r = door.Finish();
  EXPECT_EQ(r.exit_code, 0) << Untagged(r.err);
  std::string expected = Expected({{1, "FILES"}});
  expected.replace(893 + 400, 2, "QQ");
  expected.replace(893 + 850, 2, "ZZ");
  EXPECT_EQ(board_.Read("USER.LST"), expected);
}

}  // namespace
}  // namespace nextlogon::testing
