/*
 * Speaks Telnet on one input and one output stream, and passes reads and writes for other handles
 * or positions to target() unchanged. Received bytes land in raw_, go through TelnetReceive and
 * then one by one through EditByte, and Read hands out the finished line from editor_. Writes and
 * echoes go out escaped. Start comes first, since it sets both handles and the protocol state.
 */
#include "host/telnet_host.h"

#include <cstring>

namespace nextlogon {

HostResult TelnetHost::Start(int output, int input) {
  output_ = output;
  input_ = input;
  StartTelnet(telnet_);
  return SendReplies();
}

HostResult TelnetHost::Send(const char* bytes, size_t size) {
  size_t done = 0;
  return target()->Write(output_, kStreamPosition, bytes, size, &done);
}

HostResult TelnetHost::SendReplies() {
  size_t n = telnet_.reply_size;
  // Cleared before the send, so a failed one is not repeated; the replies are protocol bytes
  // already and bypass SendEscaped.
  telnet_.reply_size = 0;
  if (n == 0) return HostOk();
  return Send(reinterpret_cast<const char*>(telnet_.replies), n);
}

HostResult TelnetHost::SendEscaped(const char* bytes, size_t size, size_t* done) {
  *done = 0;
  // A piece at a time; a CR is never the last byte of a piece while more
  // follows, so that a CR LF is never taken for a CR alone.
  constexpr size_t kPiece = 64;
  // A byte may become two, and a piece may grow to 65 bytes to take in what follows a CR.
  char escaped[2 * (kPiece + 1)];
  while (*done < size) {
    size_t n = size - *done < kPiece ? size - *done : kPiece;
    if (bytes[*done + n - 1] == '\r' && *done + n < size) ++n;
    size_t e = TelnetEscape(bytes + *done, n, escaped);
    size_t sent = 0;
    HostResult r = target()->Write(output_, kStreamPosition, escaped, e, &sent);
    if (!r.ok()) {
      // Only the door's bytes whose whole escaped form went count as sent.
      const char* piece = bytes + *done;
      // Counts escaped bytes, so it must agree with TelnetEscape. For A, IAC, B with 2 bytes sent,
      // A ends at 1 and IAC at 3, so only A counts.
      size_t at = 0;
      for (size_t i = 0; i < n; ++i) {
        bool doubled = static_cast<unsigned char>(piece[i]) == kTelnetIac;
        bool bare_cr = piece[i] == '\r' && (i + 1 == n || piece[i + 1] != '\n');
        at += 1 + (doubled || bare_cr ? 1 : 0);
        if (at > sent) break;
        ++*done;
      }
      return r;
    }
    *done += n;
  }
  return HostOk();
}

HostResult TelnetHost::ReadLine() {
  char clear[2 * kMaxEditedLine];
  size_t ignored = 0;
  HostResult r = SendEscaped(clear, StartLine(editor_, clear), &ignored);
  if (!r.ok()) return r;
  for (;;) {
    // Bytes left after an Enter stay in raw_ and start the next line before anything more is read.
    if (raw_position_ == raw_filled_) {
      size_t got = 0;
      r = target()->Read(input_, kStreamPosition, raw_, sizeof raw_, &got);
      if (!r.ok() || got == 0) return r;
      bool break_requested = false;
      raw_position_ = 0;
      raw_filled_ = TelnetReceive(telnet_, raw_, got, &break_requested);
      r = SendReplies();
      if (!r.ok()) return r;
      if (break_requested) {
        // Data that came in the same read as the break is dropped.
        raw_filled_ = 0;
        return HostStop(Stop::kBreak, "Ctrl-C", BreakCause::kKeyboard);
      }
      continue;  // what came may have been the protocol alone
    }
    char echo[kMaxEchoPerByte];
    size_t echo_size = 0;
    bool ended = EditByte(editor_, raw_[raw_position_++], echo, &echo_size);
    r = SendEscaped(echo, echo_size, &ignored);
    if (!r.ok()) return r;
    if (ended) {
      ready_position_ = 0;
      // The extra byte makes even an empty line hand over one byte, which Read can tell from the
      // end of the data.
      ready_length_ = editor_.length + 1;
      return HostOk();
    }
  }
}

HostResult TelnetHost::Read(int handle, uint64_t position, void* buffer, size_t size,
                            size_t* done) {
  if (handle != input_ || position != kStreamPosition) {
    return target()->Read(handle, position, buffer, size, done);
  }
  *done = 0;
  // A line may take several calls: 10 bytes read 4 at a time go as 4, 4 and 2, and only then is
  // editor_ started again.
  if (ready_position_ == ready_length_) {
    HostResult r = ReadLine();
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

HostResult TelnetHost::Write(int handle, uint64_t position, const void* buffer, size_t size,
                             size_t* done) {
  if (handle != output_ || position != kStreamPosition) {
    return target()->Write(handle, position, buffer, size, done);
  }
  return SendEscaped(static_cast<const char*>(buffer), size, done);
}

}  // namespace nextlogon
