/*
 * Turns environment text into one DoorSettings record. ReadSettings fetches all the values in one
 * call, then a Take function for each Setting returns the value to use and leaves in `taken`
 * whether the text was accepted. A refused idle, charset, telnet or pause text yields the same
 * value as an unset one, so only `taken` tells the two apart.
 */
#include "door/settings.h"

#include "door/banner.h"
#include "host/ascii.h"
#include "support/words.h"

namespace nextlogon {
namespace {

enum Name : size_t {
  kIdle,
  kCharset,
  kTelnet,
  kSocket,
  kPause,
  kPath,
  kLcAll,
  kLcCtype,
  kLang,
  kNameCount
};

// Indexed by Name, so both lists must keep the same order.
constexpr std::string_view kNames[kNameCount] = {
    "NEXTLOGON_IDLE",   "NEXTLOGON_CHARSET",  "NEXTLOGON_TELNET",
    "NEXTLOGON_SOCKET", "NEXTLOGON_PAUSE_MS", "PATH",
    "LC_ALL",           "LC_CTYPE",           "LANG"};

// A count of 0 or more; anything else is no value a sysop meant.
unsigned TakeCount(Setting* setting, unsigned fallback) {
  setting->taken = true;
  if (setting->value.empty()) return fallback;
  ParsedNumber n = ParseNumber(setting->value);
  if (n.ok && n.value >= 0) return static_cast<unsigned>(n.value);
  setting->taken = false;
  return fallback;
}

bool TakeCharset(Setting* setting) {
  setting->taken = true;
  if (setting->value.empty() || SameAsciiLetters(setting->value, "cp437")) return false;
  if (SameAsciiLetters(setting->value, "utf-8") || SameAsciiLetters(setting->value, "utf8")) {
    return true;
  }
  setting->taken = false;
  return false;
}

TelnetChoice TakeTelnet(Setting* setting) {
  setting->taken = true;
  if (setting->value == "1") return TelnetChoice::kOn;
  if (setting->value == "0") return TelnetChoice::kOff;
  setting->taken = setting->value.empty();
  return TelnetChoice::kByLink;
}

uint64_t TakeSocket(Setting* setting) {
  // Unset leaves `taken` false too; socket_set() tells it from a refused number.
  setting->taken = !setting->value.empty();
  uint64_t number = 0;
  for (char c : setting->value) {
    // A byte below '0' wraps to a huge unsigned value, so `digit > 9` catches it as well.
    unsigned digit = static_cast<unsigned char>(c) - '0';
    // Tested before multiplying: 1844674407370955161 may take a final 5 (giving UINT64_MAX) but
    // not a 6, whose bound is one lower.
    if (digit > 9 || number > (UINT64_MAX - digit) / 10) {
      setting->taken = false;
      break;
    }
    number = number * 10 + digit;
  }
  return number;
}

bool NamesUtf8(std::string_view locale) {
  for (size_t i = 0; i + 4 <= locale.size(); ++i) {
    std::string_view rest = locale.substr(i);
    if (SameAsciiLetters(rest.substr(0, 5), "utf-8") ||
        SameAsciiLetters(rest.substr(0, 4), "utf8")) {
      return true;
    }
  }
  return false;
}

}  // namespace

void ReadSettings(Host& host, DoorSettings* settings) {
  std::string_view values[kNameCount];
  GetEnvValues(host, kNames, values, kNameCount);
  DoorSettings& s = *settings;
  s.idle.value = values[kIdle];
  s.idle_seconds = TakeCount(&s.idle, kDefaultIdleSeconds);
  s.charset.value = values[kCharset];
  s.utf8 = TakeCharset(&s.charset);
  s.telnet.value = values[kTelnet];
  s.telnet_choice = TakeTelnet(&s.telnet);
  s.socket.value = values[kSocket];
  s.socket_number = TakeSocket(&s.socket);
  s.pause.value = values[kPause];
  s.pause_ms = TakeCount(&s.pause, BannerPause);
  s.path = values[kPath];
  s.locale_name = nullptr;
  s.locale = std::string_view();
  // The first non-empty variable decides alone: LC_ALL=C hides LANG=en_US.UTF-8, and locale_utf8
  // is then false.
  for (size_t name : {kLcAll, kLcCtype, kLang}) {
    if (values[name].empty()) continue;
    s.locale_name = kNames[name].data();
    s.locale = values[name];
    break;
  }
  s.locale_utf8 = NamesUtf8(s.locale);
}

}  // namespace nextlogon
