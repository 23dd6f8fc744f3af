// What the environment sets for a run beside the command line, read once
// at the start into one record: a run takes it and tells the console of a
// value it cannot take; the check shows it and where each value came from.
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

// NEXTLOGON_TELNET: "1" when the board hands the door a connection whose
// client speaks telnet although the link cannot tell (a pseudo-terminal a
// relay made, a pipe), "0" when the board speaks it for the door; unset,
// the link decides (a TCP socket speaks it). Any other value is no choice
// a sysop meant: the link decides.
enum class TelnetChoice : uint8_t { kByLink, kOn, kOff };

struct DoorSettings {
  // NEXTLOGON_IDLE: whole seconds, 0 for no limit. "5m", "2.5" or "-3" is
  // no limit a sysop meant.
  Setting idle;
  unsigned idle_seconds;
  // NEXTLOGON_CHARSET: "cp437" (the default: the board's bytes as stored)
  // or "utf-8" (each byte from 128 to 255 as its CP437 character in
  // UTF-8), in any case of letters.
  Setting charset;
  bool utf8;
  Setting telnet;  // NEXTLOGON_TELNET
  TelnetChoice telnet_choice;
  // NEXTLOGON_SOCKET: the number of an inherited socket handle that is the
  // caller's link, in decimal, as a Windows board's launcher substitutes
  // it; `socket_number` is valid where the setting is taken.
  Setting socket;
  uint64_t socket_number;
  // NEXTLOGON_PAUSE_MS: tests set it so that they need not wait for the
  // banner; a board never does.
  Setting pause;
  unsigned pause_ms;
  // PATH: where STATUS.DAT is looked for after the current directory.
  std::string_view path;
  // The first of LC_ALL, LC_CTYPE and LANG that is set: whether the
  // sysop's terminal takes UTF-8, for the check's report. Null when none is.
  const char* locale_name;
  std::string_view locale;
  bool locale_utf8;

  bool socket_set() const { return !socket.value.empty(); }
};

// Every setting, in one pass over the environment.
void ReadSettings(Host& host, DoorSettings* settings);

}  // namespace nextlogon
