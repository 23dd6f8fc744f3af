// The door's end of a telnet connection, for a door that is handed the
// caller's TCP socket itself: the option negotiation, the commands taken out
// of what the caller sends, and the door's bytes escaped as the protocol
// wants them. Pure: the caller's link (link/caller_link.h) moves the bytes.
#pragma once

#include <cstddef>
#include <cstdint>

namespace nextlogon {

inline constexpr unsigned char kTelnetIac = 255;
inline constexpr unsigned char kTelnetDont = 254;
inline constexpr unsigned char kTelnetDo = 253;
inline constexpr unsigned char kTelnetWont = 252;
inline constexpr unsigned char kTelnetWill = 251;
inline constexpr unsigned char kTelnetSb = 250;
inline constexpr unsigned char kTelnetIp = 244;  // interrupt process: the caller's break
inline constexpr unsigned char kTelnetSe = 240;
inline constexpr unsigned char kTelnetEcho = 1;
inline constexpr unsigned char kTelnetSga = 3;  // suppress go-ahead

// Replies a chunk of input can call for: three bytes for each request in it.
inline constexpr size_t kTelnetReplyRoom = 3 * 128;

struct Telnet {
  // Each option's state on our side and the caller's, by the rules that
  // keep a negotiation from looping (RFC 1143): no, yes, or asked for.
  uint8_t us[256];
  uint8_t him[256];
  uint8_t state = 0;  // where the input stands: data, after IAC, a verb's option, a
                      // subnegotiation
  uint8_t verb = 0;
  // The door's last byte sent was a CR: what follows it decides whether it
  // goes as CR LF or CR NUL, in whichever write that comes.
  bool cr_sent = false;
  size_t reply_size = 0;
  unsigned char replies[kTelnetReplyRoom];  // to be sent before anything else
};

// A new connection: offers to echo and to suppress go-ahead, so that the
// client goes to character mode and leaves the echo to the door. The offer
// is left in `replies`.
void StartTelnet(Telnet& t);

// Takes `size` bytes the caller's side sent, in place: on return the first
// bytes of `bytes` are the caller's data (how many is returned), with every
// command and subnegotiation taken out and IAC IAC as byte 255; Enter's
// CR NUL and CR LF stay, for the reply's rules (link/line_editor.h).
// Answers to requests are added to `replies`. An IAC IP sets
// `*break_requested`; what follows it is dropped.
size_t TelnetReceive(Telnet& t, unsigned char* bytes, size_t size, bool* break_requested);

// The door's bytes as the connection carries them, continuing what was
// sent before: 255 doubled, and a CR that no LF follows sent as CR NUL
// (the NUL goes before the next byte, so that a CR LF cut between two
// writes stays one). `out` has room for 2 * `size` + 1 bytes; returns how
// many it holds.
size_t TelnetEscape(Telnet& t, const char* bytes, size_t size, char* out);

// Whether the door's echo is wanted: the caller's client has not turned
// the door's offer to echo down.
bool TelnetEchoes(const Telnet& t);

}  // namespace nextlogon
