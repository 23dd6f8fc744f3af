// The screen's one writer: write statements made of pieces (a text, a
// character, a number, a colour sequence when colour is on) and their ends,
// written to the run's output stream exactly as the statements one by one
// would be (support/streams.h): on a character device each statement is
// delivered at its end, elsewhere the bytes fill the same 128-byte blocks.
//
// A screen writes many short statements in a row, so the writer puts them
// together first (in the run's HeldStatements) and hands them to the stream
// in one go: where the stream gathers blocks anyway they are one item, and
// on a character device a statement that fits a block is written straight
// from where it was put together. When the next piece or end would not
// fit, the writer hands over the statements it holds, at a statement's
// boundary, and keeps the one it is in; a statement longer than the whole
// buffer goes to the stream as it comes. So screen code is written as its
// steps read, with no sums of lengths.
//
// The writer holds bytes the stream has not seen: Send hands them over and
// gives the step's outcome. It must come before any other step (a file
// read, the reply), or an ending would not deliver them. A failure on the
// way is left pending, and the stream sends nothing more until Send takes
// it. One writer at a time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "support/run_context.h"
#include "support/streams.h"

namespace nextlogon {

// The writer's ways past the buffer it puts statements together in, each
// given where the writer stands (`at`, after `count` ended statements) and
// giving where it stands then, with no statement ended.
//   HandOverHeld: writes the ended statements, keeps the begun one.
//   PutPastHeld: `text` that does not fit behind `at`.
//   PutAnyNumber: a number that may not fit.
//   SendHeld: writes the ended statements, then the begun one's pieces.
char* HandOverHeld(RunContext& io, char* at, size_t count);
char* PutPastHeld(RunContext& io, char* at, size_t count, std::string_view text);
char* PutAnyNumber(RunContext& io, char* at, size_t count, int64_t n);
char* SendHeld(RunContext& io, char* at, size_t count);

class ScreenWriter {
 public:
  // Statements for `point`'s step; colour sequences only when `color`.
  ScreenWriter(RunContext& io, const FailurePoint& point, bool color)
      : io_(io), point_(point), color_(color), at_(io.held.bytes), count_(0) {}
  ScreenWriter(const ScreenWriter&) = delete;
  ScreenWriter& operator=(const ScreenWriter&) = delete;

  // The few instructions a piece costs stay in the screen's own code, with
  // where the writer stands in registers.
  [[gnu::always_inline]] void Put(std::string_view text) {
    const size_t n = text.size();
    if (n <= Room()) {
      if (n != 0) std::memcpy(at_, text.data(), n);  // an empty view may hold no pointer
      at_ += n;
      return;
    }
    at_ = PutPastHeld(io_, at_, count_, text);
    count_ = 0;
  }
  [[gnu::always_inline]] void PutChar(char c) { Put(std::string_view(&c, 1)); }
  [[gnu::always_inline]] void PutLineEnd() { Put("\r\n"); }
  // Decimal digits, a "-" before a negative number.
  [[gnu::always_inline]] void PutNumber(int64_t n) {
    // A screen's numbers are its entries': one digit or two.
    if (n >= 0 && n < 100 && Room() >= 2) {
      if (n >= 10) *at_++ = static_cast<char>('0' + n / 10);
      *at_++ = static_cast<char>('0' + n % 10);
      return;
    }
    at_ = PutAnyNumber(io_, at_, count_, n);
    count_ = 0;
  }
  // The sequence as a piece of the statement, when colour is on.
  [[gnu::always_inline]] void PutColor(std::string_view sequence) {
    if (color_) Put(sequence);
  }
  // The statement ends here.
  [[gnu::always_inline]] void End() {
    if (count_ == HeldStatements::kMaxStatements) {
      at_ = HandOverHeld(io_, at_, count_);
      count_ = 0;
    }
    io_.held.ends[count_++] = static_cast<uint16_t>(at_ - io_.held.bytes);
  }
  // The sequence as a write statement of its own, when colour is on.
  [[gnu::always_inline]] void Color(std::string_view sequence) {
    if (!color_) return;
    Put(sequence);
    End();
  }
  // A text as a write statement of its own.
  [[gnu::always_inline]] void Statement(std::string_view text) {
    Put(text);
    End();
  }
  // A colour, then `text` as one statement: how most of a screen is written.
  [[gnu::always_inline]] void InColor(std::string_view sequence, std::string_view text) {
    Color(sequence);
    Statement(text);
  }

  // Hands everything held to the stream, a statement not yet ended as
  // pieces of it, and gives the outcome of the writer's step.
  [[gnu::always_inline]] StepOutcome Send() {
    HeldStatements& held = io_.held;
    // Nearly always every statement held has ended: they go as they are.
    if (count_ != 0 && at_ == held.bytes + held.ends[count_ - 1]) {
      WriteStatements(io_, held.bytes, held.ends, count_);
      at_ = held.bytes;
    } else {
      at_ = SendHeld(io_, at_, count_);
    }
    count_ = 0;
    return TakeOutcome(io_, point_);
  }

 private:
  size_t Room() const {
    return static_cast<size_t>(io_.held.bytes + HeldStatements::kCapacity - at_);
  }

  RunContext& io_;
  const FailurePoint& point_;
  const bool color_;
  char* at_;      // where the next piece goes in io_.held
  size_t count_;  // statements ended there
};

}  // namespace nextlogon
