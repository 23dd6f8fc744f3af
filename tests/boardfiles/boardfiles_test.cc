// The board files' own rules: the cleaning of the status record's texts,
// and how each step gives back what it met.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <functional>
#include <memory>
#include <string>

#include "boardfiles/drop_file.h"
#include "boardfiles/menu_list.h"
#include "boardfiles/status_file.h"
#include "boardfiles/user_list.h"
#include "testing/fake_host.h"
#include "testing/printable.h"

namespace nextlogon::testing {
namespace {

TEST(StatusTexts, CleanedInOrderEachWithItsOwnLengthByte) {
  struct Case {
    const char* name;
    void (*prepare)(unsigned char* record);
    std::string system, phone, sysop;
  } cases[] = {
      {"controls dropped, high bytes kept",
       [](unsigned char* r) {
         std::memcpy(r + 560,
                     "\x0c"
                     "THE\x07 \x7f\xe9"
                     "BOARD",
                     13);
         std::memcpy(r + 641,
                     "\x03"
                     "5\x00"
                     "5",
                     4);
         std::memcpy(r + 654,
                     "\x04"
                     "\x1b"
                     "JOE",
                     5);
       },
       "THE \x7f\xe9"
       "BOARD",
       "55", "JOE"},
      {"only controls", [](unsigned char* r) { std::memcpy(r + 560, "\x02\x01\x02", 3); }, "", "",
       ""},
      {"a phone number running on into the cleaned operator's name",
       [](unsigned char* r) {
         std::memcpy(r + 641,
                     "\x14"
                     "555-1234",
                     9);  // 20 claimed, 12 in the field
         std::memcpy(r + 654,
                     "\x05"
                     "J\x01O\x02"
                     "E",
                     6);
       },
       // the operator's name is cleaned first: 3 "JOE", then "\x02" "E" stay behind it
       "", "555-1234JOEE", "JOE"},
      {"a phone number running on past the cleaned operator's name's end",
       [](unsigned char* r) {
         std::memcpy(r + 641,
                     "\x14"
                     "555-1234",
                     9);
         std::memcpy(r + 654,
                     "\x04"
                     "\x02"
                     "JO\x01",
                     5);
       },
       // "JO" moves to the front; the "O" and "\x01" behind it stay as read
       "", "555-1234JOO", "JO"},
      {"a system name cut to its capacity after cleaning",
       [](unsigned char* r) {
         r[560] = 82;
         std::memset(r + 561, 'A', 78);
         r[639] = 1;
         r[640] = 2;
         std::memcpy(r + 641,
                     "\x01"
                     "5",
                     2);
       },
       std::string(78, 'A') + "5", "5", ""},
      {"a length byte of 255",
       [](unsigned char* r) {
         r[560] = 255;
         std::memset(r + 561, 'N', 80);
       },
       std::string(80, 'N'), "", ""},
      {"a system name running on over the other two, a control byte first",
       [](unsigned char* r) {
         r[560] = 255;
         r[561] = 7;
         std::memset(r + 562, 'S', 79);
         std::memcpy(r + 641,
                     "\x01"
                     "5",
                     2);
         std::memcpy(r + 654,
                     "\x03"
                     "JOE",
                     4);
       },
       // The system name reads on over the fields behind it, which keep
       // their own bytes for their own cleaning.
       std::string(79, 'S') + "5", "5", "JOE"},
  };
  for (const Case& c : cases) {
    static StatusRecord record;
    static unsigned char before[sizeof record];
    // No byte is zero, so that a zero written where nothing should be
    // written shows; each is a control character, which every text that
    // reads on into it drops, as it would a zero.
    unsigned char* bytes = reinterpret_cast<unsigned char*>(&record);
    for (size_t i = 0; i < sizeof record; ++i) bytes[i] = static_cast<unsigned char>(1 + i % 31);
    c.prepare(bytes);
    std::memcpy(before, &record, sizeof record);
    CleanStatusTexts(record);
    // A field's length byte and the characters it now holds are checked as
    // texts below; every other byte, inside a field past its text or
    // outside the three, is as it was.
    const struct {
      size_t offset;
      size_t length;
    } texts[] = {
        {offsetof(StatusRecord, SystemName), record.SystemName.size()},
        {offsetof(StatusRecord, PhoneNumber), record.PhoneNumber.size()},
        {offsetof(StatusRecord, SysOpName), record.SysOpName.size()},
    };
    for (size_t i = 0; i < sizeof record; ++i) {
      bool in_a_text = false;
      for (const auto& t : texts)
        in_a_text = in_a_text || (i >= t.offset && i <= t.offset + t.length);
      if (!in_a_text) {
        EXPECT_EQ(int{bytes[i]}, int{before[i]}) << c.name << ": byte " << i << " changed";
      }
    }
    EXPECT_EQ(std::string(record.SystemName.view()), c.system) << c.name;
    EXPECT_EQ(std::string(record.PhoneNumber.view()), c.phone)
        << c.name << ": " << Printable(std::string(record.PhoneNumber.view()));
    EXPECT_EQ(std::string(record.SysOpName.view()), c.sysop) << c.name;
  }
}

// Each step gives back what it met as its outcome: the step, the error
// number or the stop, and the file.
TEST(BoardFileSteps, EachGivesBackWhatItMetAsItsOutcome) {
  struct Case {
    const char* name;
    std::function<void(FakeHost&)> prepare;
    std::function<StepOutcome(RunContext&)> step;
    const FailurePoint* point;  // null: the step goes well
    int number;
    Stop stop;
    std::string file;
  };
  static StatusRecord status;
  status.UserListDir.assign("/board/");
  static RecordFile user_list;
  static LineFile menu_list;
  static UserRecord user;
  static DropFile drop;
  const Case cases[] = {
      {"STATUS.DAT found nowhere", nullptr,
       [](RunContext& io) {
         static StatusFileFound found;
         return ReadStatusFile(io, "", status, found);
       },
       &kFindStatus, 2, Stop::kNone, ""},
      {"STATUS.DAT read",
       [](FakeHost& h) { h.AddFile("/board/STATUS.DAT", std::string(StatusRecordSize, '\0')); },
       [](RunContext& io) {
         static StatusRecord read;
         static StatusFileFound found;
         return ReadStatusFile(io, "", read, found);
       },
       nullptr, 0, Stop::kNone, ""},
      {"USER.LST missing", nullptr,
       [](RunContext& io) { return OpenUserList(io, user_list, status); }, &kOpenUserList, 2,
       Stop::kNone, "/board/USER.LST"},
      {"a record past the end of USER.LST",
       [](FakeHost& h) { h.AddFile("/board/USER.LST", std::string(UserRecordSize, ' ')); },
       [](RunContext& io) {
         StepOutcome opened = OpenUserList(io, user_list, status);
         if (!opened.ok()) return opened;
         return ReadUserRecord(io, user_list, 3, user);
       },
       &kReadUserRecord, 100, Stop::kNone, "/board/USER.LST"},
      {"a break while STRTMEN.DAT is opened", [](FakeHost& h) { h.break_at = 0; },
       [](RunContext& io) { return OpenMenuList(io, menu_list); }, &kOpenMenuList, 0, Stop::kBreak,
       "STRTMEN.DAT"},
      {"a record that is not the drop file's caller's", nullptr,
       [](RunContext& io) {
         drop.real_name.assign("ANN");
         return ProveCaller(io, drop, "/board/USER.LST", 2, "BOB");
       },
       &kProveCaller, 100, Stop::kNone, "/board/USER.LST"},
  };
  for (const Case& c : cases) {
    FakeHost host;
    if (c.prepare) c.prepare(host);
    auto io = std::make_unique<RunContext>();
    io->host = &host;
    ResetStreams(*io);
    const StepOutcome outcome = c.step(*io);
    EXPECT_EQ(outcome.point, c.point) << c.name;
    EXPECT_EQ(outcome.met.error, c.number) << c.name;
    EXPECT_EQ(outcome.met.stop, c.stop) << c.name;
    if (!c.file.empty()) {
      EXPECT_EQ(outcome.met.name, c.file) << c.name;
    }
    // Taken as the outcome, it is no longer pending for the next step.
    EXPECT_FALSE(io->status.pending()) << c.name;
  }
}

}  // namespace
}  // namespace nextlogon::testing
