// The steps of reading and writing the board's files that can fail, each
// with its own location in the report, so that the sysop can tell from
// "Runtime error 002 at 0002:0030." which one it was. Every step here
// gives its outcome (support/failure.h) to the door, which decides what a
// failure or a stop ends; nothing in this layer ends the run.
#pragma once

#include "support/runtime.h"

namespace nextlogon {

inline constexpr FailurePoint kFindStatus = {"0002:0010", "cannot find"};
inline constexpr FailurePoint kOpenStatus = {"0002:0020", "cannot open"};
inline constexpr FailurePoint kReadStatus = {"0002:0030", "cannot read"};
inline constexpr FailurePoint kCloseStatus = {"0002:0040", "cannot close"};
inline constexpr FailurePoint kOpenUserList = {"0002:0050", "cannot open"};
inline constexpr FailurePoint kReadUserRecord = {"0002:0060", "cannot read"};
inline constexpr FailurePoint kWriteUserRecord = {"0002:0070", "cannot write"};
inline constexpr FailurePoint kSyncUserList = {"0002:0080", "cannot save to disk"};
inline constexpr FailurePoint kOpenMenuList = {"0002:0090", "cannot open"};
inline constexpr FailurePoint kReadMenuList = {"0002:00A0", "cannot read"};

}  // namespace nextlogon
