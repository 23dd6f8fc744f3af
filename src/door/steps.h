// The door's own steps that can fail, each with its own location in the
// report (the board's files have theirs, boardfiles/file_steps.h), and how
// a run that ends early ends.
#pragma once

#include <string_view>

#include "support/runtime.h"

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

// A call that ends before a valid choice (a break, a hang-up, the idle
// limit) ends with this and writes nothing; a break during the banner
// first shows kBreakEcho on the console, as a keyboard break always did.
inline constexpr int kEndedEarly = 255;
inline constexpr std::string_view kBreakEcho = "^C\r\n";

}  // namespace nextlogon
