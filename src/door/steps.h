// The door's own steps that can fail, each with its own location in the
// report (the board's files have theirs, boardfiles/file_steps.h), and the
// one table of every step of a run in the order a run takes them, which the
// check, the documentation's tables and the tests go by.
#pragma once

#include <cstddef>

#include "boardfiles/drop_file.h"
#include "boardfiles/file_steps.h"
#include "support/failure.h"

namespace nextlogon {

inline constexpr FailurePoint kShowBanner = {"0001:0010", "cannot write the banner to"};
inline constexpr FailurePoint kBindOutput = {"0001:0020", "cannot bind"};
inline constexpr FailurePoint kBindInput = {"0001:0030", "cannot bind"};
inline constexpr FailurePoint kShowHeader = {"0001:0040", "cannot write the header to"};
inline constexpr FailurePoint kShowMenuList = {"0001:0050", "cannot write the list of menus to"};
inline constexpr FailurePoint kAskSelection = {"0001:0060", "cannot write the prompt to"};
inline constexpr FailurePoint kReadReply = {"0001:0070", "cannot read the caller's reply from"};
inline constexpr FailurePoint kShowConfirmation = {"0001:0080", "cannot write the confirmation to"};
inline constexpr FailurePoint kWriteCheckReport = {"0003:0010", "cannot write the report to"};

struct RunStep {
  const FailurePoint* point;
  const char* words;  // what the step does, as the sysop is told
};

// Every step in the order a run takes it; the check's report comes last.
// The menu list is read while the list is shown, so its reading comes
// before the showing of the list.
inline constexpr RunStep kRunSteps[] = {
    {&kShowBanner, "writing the banner to the console"},
    {&kFindDropFile, "finding the drop file"},
    {&kReadDropFile, "reading the drop file"},
    {&kBindOutput, "binding standard output"},
    {&kBindInput, "binding standard input"},
    {&kFindStatus, "finding STATUS.DAT"},
    {&kOpenStatus, "opening STATUS.DAT"},
    {&kReadStatus, "reading STATUS.DAT"},
    {&kCloseStatus, "closing STATUS.DAT"},
    {&kOpenUserList, "opening USER.LST"},
    {&kOpenMenuList, "opening STRTMEN.DAT"},
    {&kReadUserRecord, "reading the caller's record"},
    {&kProveCaller, "matching the caller's record to the drop file"},
    {&kShowHeader, "writing the header to the caller"},
    {&kReadMenuList, "reading STRTMEN.DAT"},
    {&kShowMenuList, "writing the list of menus to the caller"},
    {&kAskSelection, "writing the prompt to the caller"},
    {&kReadReply, "reading the caller's reply"},
    {&kShowConfirmation, "writing the confirmation to the caller"},
    {&kWriteUserRecord, "writing the caller's start menu"},
    {&kSyncUserList, "syncing USER.LST to the disk"},
    {&kWriteCheckReport, "writing the report of --check"},
};
inline constexpr size_t kRunStepCount = sizeof kRunSteps / sizeof kRunSteps[0];

// Where the step stands in the run; kRunStepCount for one not in the table.
constexpr size_t PlaceInRun(const FailurePoint& point) {
  for (size_t i = 0; i < kRunStepCount; ++i) {
    if (kRunSteps[i].point == &point) return i;
  }
  return kRunStepCount;
}

// A call that ends before a valid choice (a break, a hang-up, the idle
// limit) ends with this and writes nothing.
inline constexpr int kEndedEarly = 255;

}  // namespace nextlogon
