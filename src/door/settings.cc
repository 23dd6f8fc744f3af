#include "door/settings.h"

#include "host/ascii.h"
#include "support/words.h"

namespace nextlogon {

unsigned IdleLimitSetting(Host& host, Setting* setting) {
  setting->value = GetEnvValue(host, "NEXTLOGON_IDLE");
  setting->taken = true;
  if (setting->value.empty()) return kDefaultIdleSeconds;
  ParsedNumber n = ParseNumber(setting->value);
  if (n.ok && n.value >= 0) return static_cast<unsigned>(n.value);
  setting->taken = false;
  return kDefaultIdleSeconds;
}

bool Utf8Setting(Host& host, Setting* setting) {
  setting->value = GetEnvValue(host, "NEXTLOGON_CHARSET");
  setting->taken = true;
  if (setting->value.empty() || SameAsciiLetters(setting->value, "cp437")) return false;
  if (SameAsciiLetters(setting->value, "utf-8") || SameAsciiLetters(setting->value, "utf8")) {
    return true;
  }
  setting->taken = false;
  return false;
}

TelnetChoice TelnetSetting(Host& host, Setting* setting) {
  setting->value = GetEnvValue(host, "NEXTLOGON_TELNET");
  setting->taken = true;
  if (setting->value == "1") return TelnetChoice::kOn;
  if (setting->value == "0") return TelnetChoice::kOff;
  setting->taken = setting->value.empty();
  return TelnetChoice::kByLink;
}

bool CallerSocketSetting(Host& host, Setting* setting, uint64_t* number) {
  setting->value = GetEnvValue(host, "NEXTLOGON_SOCKET");
  setting->taken = !setting->value.empty();
  *number = 0;
  for (char c : setting->value) {
    unsigned digit = static_cast<unsigned char>(c) - '0';
    if (digit > 9 || *number > (UINT64_MAX - digit) / 10) {
      setting->taken = false;
      break;
    }
    *number = *number * 10 + digit;
  }
  return !setting->value.empty();
}

}  // namespace nextlogon
