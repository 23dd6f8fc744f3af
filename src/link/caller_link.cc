#include "link/caller_link.h"

#include <cstring>

namespace nextlogon {
namespace {

constexpr unsigned char kCtrlC = 3;

HostResult CallersBreak() { return HostStop(Stop::kBreak, "Ctrl-C", BreakCause::kKeyboard); }

// How much of a telnet piece went, in the door's bytes, when `sent` of its
// escaped bytes did: a byte counts once its whole escaped form has gone.
size_t WholeBytesSent(const char* piece, size_t size, bool cr_before, size_t sent) {
  size_t at = 0;
  bool cr = cr_before;
  for (size_t i = 0; i < size; ++i) {
    char c = piece[i];
    at += 1;
    if (cr && c != '\n') ++at;
    if (static_cast<unsigned char>(c) == kTelnetIac) ++at;
    cr = c == '\r';
    if (at > sent) return i;
  }
  return size;
}

// Whether the eight bytes at `p` hold a CR: a byte that is zero once the
// CR is taken out of each sets its high bit, and no other does.
bool HasCr(const char* p) {
  uint64_t word;
  std::memcpy(&word, p, sizeof word);
  const uint64_t x = word ^ 0x0D0D0D0D0D0D0D0Dull;
  return ((x - 0x0101010101010101ull) & ~x & 0x8080808080808080ull) != 0;
}

// Where the bytes after the last CR start; 0 when there is none.
size_t RowStart(const char* bytes, size_t size) {
  // Nearly every statement ends in CR LF.
  if (bytes[size - 1] == '\r') return size;
  if (size >= 2 && bytes[size - 2] == '\r') return size - 1;
  // Elsewhere (a block ends anywhere in a row) the CR is looked for from the
  // end, eight bytes at a time.
  size_t from = size;
  while (from >= 8 && !HasCr(bytes + from - 8)) from -= 8;
  while (from > 0 && bytes[from - 1] != '\r') --from;
  return from;
}

}  // namespace

CallerLink::CallerLink(Host* below, LinkKind kind, int input, int output)
    : HostWrapper(below), kind_(kind), input_(input), output_(output) {
  editor_.plain = kind == LinkKind::kPlain;
}

bool CallerLink::Echoes() const {
  return kind_ == LinkKind::kTerminal || (kind_ == LinkKind::kTelnet && TelnetEchoes(telnet_));
}

HostResult CallerLink::Start() {
  if (kind_ != LinkKind::kTelnet) return HostOk();
  StartTelnet(telnet_);
  return SendReplies();
}

HostResult CallerLink::SendAsIs(const char* bytes, size_t size) {
  size_t done = 0;
  return target()->Write(output_, kStreamPosition, bytes, size, &done);
}

HostResult CallerLink::SendReplies() {
  size_t n = telnet_.reply_size;
  telnet_.reply_size = 0;
  if (n == 0) return HostOk();
  return SendAsIs(reinterpret_cast<const char*>(telnet_.replies), n);
}

void CallerLink::Follow(const char* bytes, size_t size) {
  if (kind_ == LinkKind::kPlain || size == 0) return;
  FollowFrom(bytes, size, RowStart(bytes, size));
}

void CallerLink::FollowFrom(const char* bytes, size_t size, size_t from) {
  // Only what follows the last CR is kept.
  if (from > 0) {
    row_size_ = 0;
    row_long_ = false;
  }
  size_t n = size - from;
  if (n > sizeof row_ - row_size_) {
    row_long_ = true;
    n = sizeof row_ - row_size_;
  }
  // After a statement's CR nearly always only its LF follows.
  if (n == 1) {
    row_[row_size_] = bytes[from];
  } else if (n != 0) {
    std::memcpy(row_ + row_size_, bytes + from, n);
  }
  row_size_ += n;
}

size_t CallerLink::Column() const {
  if (row_long_) return kCallerColumns;  // not known: no room is kept
  const bool utf8 = utf8_;
  size_t column = 0;
  const unsigned char* p = reinterpret_cast<const unsigned char*>(row_);
  const unsigned char* end = p + row_size_;
  while (p < end) {
    const unsigned char c = *p++;
    if (c >= 32) {
      // A UTF-8 character's later bytes take no column of their own.
      if (utf8 && (c & 0xC0) == 0x80) continue;
      if (++column >= kCallerColumns) column = 0;
    } else if (c == 27) {
      // ESC and the byte after it take no column; after ESC "[" neither do
      // the bytes up to the sequence's final one, 64 to 126.
      if (p == end || *p++ != '[') continue;
      while (p < end && (*p < 0x40 || *p > 0x7E)) ++p;
      if (p < end) ++p;
    } else if (c == '\b') {
      if (column > 0) --column;
    }
  }
  return column;
}

// Whether the door's bytes go on the connection as they are: no 255 to
// double, and no CR that a NUL must follow. `*row_from` receives where the
// bytes after their last CR start (0 for none), for the row.
bool CallerLink::TelnetTakesAsIs(const char* bytes, size_t size, size_t* row_from) const {
  if (telnet_.cr_sent && bytes[0] != '\n') return false;
  if (std::memchr(bytes, kTelnetIac, size) != nullptr) return false;
  const char* end = bytes + size;
  const char* row = bytes;
  for (const char* cr = bytes; (cr = static_cast<const char*>(std::memchr(
                                    cr, '\r', static_cast<size_t>(end - cr)))) != nullptr;) {
    ++cr;
    if (cr < end && *cr != '\n') return false;
    row = cr;
  }
  *row_from = static_cast<size_t>(row - bytes);
  return true;
}

inline HostResult CallerLink::Send(const char* bytes, size_t size, size_t* done) {
  *done = 0;
  if (size == 0) return HostOk();
  size_t row_from = 0;
  if (kind_ != LinkKind::kTelnet) {
    HostResult r = target()->Write(output_, kStreamPosition, bytes, size, done);
    Follow(bytes, *done);
    return r;
  }
  if (TelnetTakesAsIs(bytes, size, &row_from)) {
    HostResult r = target()->Write(output_, kStreamPosition, bytes, size, done);
    if (*done == size) {
      FollowFrom(bytes, size, row_from);
      telnet_.cr_sent = bytes[size - 1] == '\r';
    } else {
      Follow(bytes, *done);
    }
    return r;
  }
  // A piece at a time, each escaped as the stream goes on from the last.
  constexpr size_t kPiece = 64;
  char escaped[2 * kPiece + 1];
  while (*done < size) {
    const char* piece = bytes + *done;
    size_t n = size - *done < kPiece ? size - *done : kPiece;
    bool cr_before = telnet_.cr_sent;
    size_t e = TelnetEscape(telnet_, piece, n, escaped);
    size_t sent = 0;
    HostResult r = target()->Write(output_, kStreamPosition, escaped, e, &sent);
    if (!r.ok()) {
      size_t whole = WholeBytesSent(piece, n, cr_before, sent);
      Follow(piece, whole);
      *done += whole;
      return r;
    }
    Follow(piece, n);
    *done += n;
  }
  return HostOk();
}

HostResult CallerLink::Write(int handle, uint64_t position, const void* buffer, size_t size,
                             size_t* done) {
  if (handle != output_ || position != kStreamPosition) {
    return target()->Write(handle, position, buffer, size, done);
  }
  HostResult r = Send(static_cast<const char*>(buffer), size, done);
  // A caller who takes the screen is there; a stalled one is not.
  if (r.ok()) target()->RestartIdleClock();
  return r;
}

HostResult CallerLink::WriteEach(int handle, const char* bytes, const uint16_t* ends, size_t count,
                                 size_t* done) {
  *done = 0;
  if (handle != output_ || count == 0) return Host::WriteEach(handle, bytes, ends, count, done);
  const size_t size = ends[count - 1];
  size_t row_from = 0;
  if (kind_ == LinkKind::kTelnet && (size == 0 || !TelnetTakesAsIs(bytes, size, &row_from))) {
    return Host::WriteEach(handle, bytes, ends, count, done);
  }
  HostResult r = target()->WriteEach(output_, bytes, ends, count, done);
  if (kind_ == LinkKind::kTelnet && *done == size) {
    FollowFrom(bytes, size, row_from);
    telnet_.cr_sent = bytes[size - 1] == '\r';
  } else {
    Follow(bytes, *done);
  }
  if (r.ok()) target()->RestartIdleClock();
  return r;
}

// The next bytes from the caller, with the protocol taken out on telnet.
// Leaves raw_filled_ at 0 both at the end of the data and when all that
// came was protocol; `*ended` tells the two apart.
HostResult CallerLink::TakeIn(bool* ended) {
  *ended = false;
  size_t got = 0;
  raw_position_ = 0;
  raw_filled_ = 0;
  HostResult r = target()->Read(input_, kStreamPosition, raw_, sizeof raw_, &got);
  if (!r.ok()) return r;
  if (got == 0) {
    *ended = true;
    return r;
  }
  raw_filled_ = got;
  if (kind_ == LinkKind::kTelnet) {
    bool break_requested = false;
    raw_filled_ = TelnetReceive(telnet_, raw_, got, &break_requested);
    r = SendReplies();
    if (!r.ok()) return r;
    if (break_requested) {
      raw_filled_ = 0;
      return CallersBreak();
    }
    // Turned down with the keys that follow: the client shows them itself.
    if (!Echoes()) editor_.room = 0;
  }
  // Keys, not a client's keep-alive or its answers to the door's offers.
  if (raw_filled_ > 0) target()->RestartIdleClock();
  return HostOk();
}

HostResult CallerLink::ReadReply() {
  // Where the door echoes, the reply may fill the row the prompt ends on,
  // no more: what the caller sees is what the door reads. Where the
  // caller's own side shows the keys (a plain link, a client that turned
  // the door's echo down) the door cannot keep them to a row, and takes
  // them as they come.
  const bool echoes = Echoes();
  const size_t column = echoes ? Column() : 0;
  size_t room = echoes && column + 1 < kCallerColumns ? kCallerColumns - 1 - column : 0;
  char clear[2 * kMaxEditedLine];
  size_t clear_size = StartLine(editor_, room, clear);
  size_t ignored = 0;
  if (clear_size > 0 && echoes) {
    HostResult r = Send(clear, clear_size, &ignored);
    if (!r.ok()) return r;
  }
  for (;;) {
    if (raw_position_ == raw_filled_) {
      bool ended = false;
      HostResult r = TakeIn(&ended);
      if (!r.ok() || ended) return r;
      continue;
    }
    unsigned char c = raw_[raw_position_++];
    if (c == kCtrlC) {
      raw_position_ = raw_filled_ = 0;
      return CallersBreak();
    }
    char echo[kMaxEchoPerByte];
    size_t echo_size = 0;
    bool ended = EditByte(editor_, c, echo, &echo_size);
    if (echo_size > 0 && Echoes()) {
      // A caller who has gone is found out by the next read: only a stop
      // ends the reply here.
      HostResult r = Send(echo, echo_size, &ignored);
      if (r.stop == Stop::kBreak || r.stop == Stop::kIdle || r.stop == Stop::kDeadline) return r;
    }
    if (ended) {
      ready_position_ = 0;
      ready_length_ = editor_.length + 1;
      return HostOk();
    }
  }
}

HostResult CallerLink::Read(int handle, uint64_t position, void* buffer, size_t size,
                            size_t* done) {
  if (handle != input_ || position != kStreamPosition) {
    return target()->Read(handle, position, buffer, size, done);
  }
  *done = 0;
  if (ready_position_ == ready_length_) {
    HostResult r = ReadReply();
    // The end of the data before Enter hands over nothing: no reply came.
    if (!r.ok() || ready_position_ == ready_length_) return r;
  }
  size_t n = ready_length_ - ready_position_;
  if (n > size) n = size;
  std::memcpy(buffer, editor_.line + ready_position_, n);
  ready_position_ += n;
  *done = n;
  return HostOk();
}

}  // namespace nextlogon
