#include "link/telnet.h"

#include <cstring>

namespace nextlogon {
namespace {

enum OptionState : uint8_t { kNo = 0, kYes, kWantNo, kWantYes };
enum InputState : uint8_t { kData = 0, kAfterIac, kOption, kSub, kSubAfterIac };

// What the door agrees to: it echoes and suppresses go-ahead itself, and
// lets the caller suppress go-ahead; everything else is refused.
bool WeAccept(unsigned char option) { return option == kTelnetEcho || option == kTelnetSga; }
bool HeMayHave(unsigned char option) { return option == kTelnetSga; }

void Reply(Telnet& t, unsigned char verb, unsigned char option) {
  // A peer that floods requests gets its answers as far as they fit; a
  // request left unanswered is one the peer takes as refused.
  if (t.reply_size + 3 > sizeof t.replies) return;
  t.replies[t.reply_size++] = kTelnetIac;
  t.replies[t.reply_size++] = verb;
  t.replies[t.reply_size++] = option;
}

// A WILL or WONT from the caller, about the caller's side of `option`.
void HisSide(Telnet& t, bool will, unsigned char option) {
  uint8_t& state = t.him[option];
  if (will) {
    if (state == kNo) {
      if (HeMayHave(option)) {
        state = kYes;
        Reply(t, kTelnetDo, option);
      } else {
        Reply(t, kTelnetDont, option);
      }
    } else if (state == kWantNo) {
      state = kNo;  // he answered our DONT with WILL: it stays off
    } else if (state == kWantYes) {
      state = kYes;
    }
    return;
  }
  if (state == kYes) {
    state = kNo;
    Reply(t, kTelnetDont, option);
  } else if (state == kWantNo || state == kWantYes) {
    state = kNo;
  }
}

// A DO or DONT from the caller, about our side of `option`.
void OurSide(Telnet& t, bool do_it, unsigned char option) {
  uint8_t& state = t.us[option];
  if (do_it) {
    if (state == kNo) {
      if (WeAccept(option)) {
        state = kYes;
        Reply(t, kTelnetWill, option);
      } else {
        Reply(t, kTelnetWont, option);
      }
    } else if (state == kWantNo) {
      state = kNo;
    } else if (state == kWantYes) {
      state = kYes;
    }
    return;
  }
  if (state == kYes) {
    state = kNo;
    Reply(t, kTelnetWont, option);
  } else if (state == kWantNo || state == kWantYes) {
    state = kNo;
  }
}

// The first `c` in [from, end), or `end`.
const char* NextOf(const char* from, const char* end, char c) {
  const void* at = std::memchr(from, c, static_cast<size_t>(end - from));
  return at != nullptr ? static_cast<const char*>(at) : end;
}

}  // namespace

void StartTelnet(Telnet& t) {
  t = Telnet{};
  t.us[kTelnetEcho] = kWantYes;
  t.us[kTelnetSga] = kWantYes;
  Reply(t, kTelnetWill, kTelnetEcho);
  Reply(t, kTelnetWill, kTelnetSga);
}

size_t TelnetReceive(Telnet& t, unsigned char* bytes, size_t size, bool* break_requested) {
  size_t kept = 0;
  for (size_t i = 0; i < size; ++i) {
    unsigned char c = bytes[i];
    switch (t.state) {
      case kData:
        if (c == kTelnetIac) {
          t.state = kAfterIac;
          continue;
        }
        bytes[kept++] = c;
        continue;
      case kAfterIac:
        t.state = kData;
        if (c == kTelnetIac) {
          bytes[kept++] = c;
        } else if (c >= kTelnetWill) {
          t.verb = c;
          t.state = kOption;
        } else if (c == kTelnetSb) {
          t.state = kSub;
        } else if (c == kTelnetIp) {
          *break_requested = true;
          return kept;
        }
        // Any other command (NOP, GA, AYT, ...) is no part of the data.
        continue;
      case kOption:
        t.state = kData;
        if (t.verb == kTelnetWill || t.verb == kTelnetWont) {
          HisSide(t, t.verb == kTelnetWill, c);
        } else {
          OurSide(t, t.verb == kTelnetDo, c);
        }
        continue;
      case kSub:
        if (c == kTelnetIac) t.state = kSubAfterIac;
        continue;
      case kSubAfterIac:
        // IAC SE ends it; IAC IAC is a 255 inside it; nothing else belongs
        // there, and the subnegotiation goes on.
        t.state = c == kTelnetSe ? kData : kSub;
        continue;
    }
  }
  return kept;
}

size_t TelnetEscape(Telnet& t, const char* bytes, size_t size, char* out) {
  // Only a CR and a 255 change anything: the runs between them are copied
  // as they are.
  const char* end = bytes + size;
  const char* cr = NextOf(bytes, end, '\r');
  const char* iac = NextOf(bytes, end, static_cast<char>(kTelnetIac));
  size_t n = 0;
  for (const char* p = bytes; p < end;) {
    if (t.cr_sent) {
      if (*p != '\n') out[n++] = '\0';
      t.cr_sent = false;
    }
    const char* special = cr < iac ? cr : iac;
    const size_t run = static_cast<size_t>(special - p);
    if (run != 0) std::memcpy(out + n, p, run);
    n += run;
    p = special;
    if (p == end) break;
    const char c = *p++;
    out[n++] = c;
    if (c == '\r') {
      t.cr_sent = true;
      cr = NextOf(p, end, '\r');
    } else {
      out[n++] = c;
      iac = NextOf(p, end, static_cast<char>(kTelnetIac));
    }
  }
  return n;
}

bool TelnetEchoes(const Telnet& t) { return t.us[kTelnetEcho] != kNo; }

}  // namespace nextlogon
