// The caller's link: everything between the door's screen and reply and
// the bytes the platform moves. One input loop serves every kind of link;
// the kinds differ only in what the loop does with a byte:
//
//   plain     a pipe or socket a board relays through, or a terminal the
//             door could not set: the caller's side shows what is typed,
//             so only Enter is looked for (link/line_editor.h);
//   terminal  a terminal the platform made raw: the door edits the reply
//             and echoes it;
//   telnet    the caller's TCP connection itself: the protocol is taken out
//             of what comes and put into what goes (link/telnet.h), and the
//             reply is edited and echoed as on a terminal, unless the
//             client turned the echo down.
//
// On every kind, byte 3 (Ctrl-C, which no system made a signal on its way
// here) and telnet's IAC IP are the caller's break, and the idle clock
// starts again only at the caller's own keys and at the screen the caller
// took, never at protocol bytes or the door's answers to them.
//
// It is a platform over the platform: the run hands it down in place of the
// one beneath, and every call other than the caller's two streams passes
// through unchanged. It lives as long as the run; one thread calls it.
#pragma once

#include <cstddef>
#include <cstdint>

#include "host/host.h"
#include "link/line_editor.h"
#include "link/telnet.h"

namespace nextlogon {

enum class LinkKind : uint8_t { kPlain, kTerminal, kTelnet };

// The width of the caller's screen, as boards have always drawn for it.
inline constexpr size_t kCallerColumns = 80;

class CallerLink final : public HostWrapper {
 public:
  // `input` and `output` are the bound handles of the caller's streams.
  CallerLink(Host* below, LinkKind kind, int input, int output);

  LinkKind kind() const { return kind_; }
  // The screen's texts go as UTF-8, so that the caller's columns are
  // counted in characters, not bytes.
  void set_utf8(bool utf8) { utf8_ = utf8; }

  // Opens the link: on telnet the door's offers go out. Called once, before
  // anything else is written to the caller.
  HostResult Start();

  // On the caller's input: the next part of a reply once it has ended with
  // Enter (its CR last); 0 bytes at the end of the data, when no Enter came.
  HostResult Read(int handle, uint64_t position, void* buffer, size_t size, size_t* done) override;
  // On the caller's output: the screen, as the link carries it.
  HostResult Write(int handle, uint64_t position, const void* buffer, size_t size,
                   size_t* done) override;
  // Statements by themselves, as a terminal takes them: the platform's one
  // loop over them where the link sends them as they are.
  HostResult WriteEach(int handle, const char* bytes, const uint16_t* ends, size_t count,
                       size_t* done) override;

 private:
  bool Echoes() const;
  HostResult ReadReply();
  HostResult TakeIn(bool* ended);
  // What the door writes to the caller, escaped where the link wants it;
  // `done` counts the door's bytes that went whole. Inlined: a block of
  // the screen then crosses one call of this layer, not two.
  [[gnu::always_inline]] HostResult Send(const char* bytes, size_t size, size_t* done);
  // Bytes exactly as given: the protocol's own.
  HostResult SendAsIs(const char* bytes, size_t size);
  HostResult SendReplies();
  // Keeps the screen's last row as far as the door wrote it, for the room
  // a reply has there.
  void Follow(const char* bytes, size_t size);
  // The same, where the bytes after the last CR start at `from`.
  void FollowFrom(const char* bytes, size_t size, size_t from);
  size_t Column() const;
  bool TelnetTakesAsIs(const char* bytes, size_t size, size_t* row_from) const;

  LinkKind kind_;
  int input_;
  int output_;
  // Not cleared here: Start sets the telnet state up whole, on telnet
  // alone, and the editor's line is written before it is read. Clearing
  // both cost every run about 150 instructions (docs/performance.md).
  Telnet telnet_;
  LineEditor editor_;
  unsigned char raw_[128];
  size_t raw_position_ = 0;
  size_t raw_filled_ = 0;
  size_t ready_position_ = 0;  // the ended reply being handed over
  size_t ready_length_ = 0;
  // What the door wrote since the caller's cursor last went back to the
  // row's start, on a link the door echoes on; a row too long to keep
  // leaves its column unknown.
  char row_[256];
  size_t row_size_ = 0;
  bool row_long_ = false;
  bool utf8_ = false;
};

}  // namespace nextlogon
