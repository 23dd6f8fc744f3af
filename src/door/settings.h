// What the environment sets for a run beside the command line: the idle
// limit and the caller's character set. Read the same way by a run, which
// tells the console of a value it cannot take, and by the check, which
// shows what a run would use.
#pragma once

#include <cstdint>
#include <string_view>

#include "host/host.h"

namespace nextlogon {

// How long a caller may stay silent: an idle caller must not hold the node
// until the line drops.
inline constexpr unsigned kDefaultIdleSeconds = 300;

struct Setting {
  std::string_view value;  // as set; empty when not set
  bool taken;              // false: not a value the door knows, the default holds
};

// NEXTLOGON_IDLE: whole seconds, 0 for no limit. "5m", "2.5" or "-3" is no
// limit a sysop meant.
unsigned IdleLimitSetting(Host& host, Setting* setting);

// NEXTLOGON_CHARSET: "cp437" (the default: the board's bytes as stored) or
// "utf-8" (each byte from 128 to 255 as its CP437 character in UTF-8), in
// any case of letters.
bool Utf8Setting(Host& host, Setting* setting);

// NEXTLOGON_TELNET: "1" when the board hands the door a connection whose
// client speaks telnet although the link cannot tell (a pseudo-terminal a
// relay made, a pipe), "0" when the board speaks it for the door; unset,
// the link decides (a TCP socket speaks it). Any other value is no choice
// a sysop meant: the link decides.
enum class TelnetChoice : uint8_t { kByLink, kOn, kOff };
TelnetChoice TelnetSetting(Host& host, Setting* setting);

// NEXTLOGON_SOCKET: the number of an inherited socket handle that is the
// caller's link, in decimal, as a Windows board's launcher substitutes it.
// True when it is set; `number` is valid where the setting is taken.
bool CallerSocketSetting(Host& host, Setting* setting, uint64_t* number);

}  // namespace nextlogon
