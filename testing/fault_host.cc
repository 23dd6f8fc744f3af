/*
 * Sits between a caller and the platform beneath it and injects faults by the running index of the
 * calls. Each counted call asks Decide first, directly or through Pass, and is then either
 * answered here or handed to target(). HoldBreaks stands outside the count and reports only a
 * break that is already waiting. The names kept in opened_ turn a handle back into what it was
 * opened as, so a lasting fault can follow a file from one handle to another.
 */
#include "testing/fault_host.h"

#include <algorithm>

namespace nextlogon::testing {

// The path counts as spelled by the caller, so two spellings of one file are two subjects. A
// handle not opened through here, or already closed, is named by its number, as in "handle 7".
std::string FaultHost::Subject(Op op, const CallOn& on) const {
  if (op == Op::kOpenStandard) return StreamName(on.stream);
  if (on.handle < 0) return on.path;
  auto name = opened_.find(on.handle);
  return name != opened_.end() ? name->second : "handle " + std::to_string(on.handle);
}

// Checks in a fixed order: kill, then break, then fault. A call that reports a break has used up
// its index, so a fault set for that same index does not fire.
FaultHost::Answer FaultHost::Decide(Op op, const CallOn& on) {
  size_t index = count_++;
  if (kill_at && *kill_at == index) {
    if (on_kill) on_kill();
    throw ProcessExit{kKilledExitCode};
  }
  // The flag outlives this call: a break set at a Close lets the Close go on and is reported by
  // the next call that may carry it.
  if (break_at && *break_at == index) break_waiting_ = true;
  // As the contract says: a pending break is reported by any call but
  // Close, and one that came while held by the letting go.
  if (break_waiting_ && !breaks_held_ && op != Op::kClose) {
    break_waiting_ = false;
    return Answer{true, BreakResult(), false, break_written};
  }
  const std::string subject = Subject(op, on);
  bool fails = fault && fault->call_index == index;
  // If call 4 is a write to a handle opened as "/board/USER.LST", later writes to that name fail
  // too, while reads of it and writes to other files go through.
  if (fails && fault->persistent) persisting_ = {op, subject};
  fails |= persisting_ && persisting_->first == op && persisting_->second == subject;
  if (!fails) return Answer{};
  if (fault->short_read) {
    // Only a read can come up short; any other call is made as asked.
    return op == Op::kRead ? Answer{true, HostOk(), true, 0} : Answer{};
  }
  // As the platform does: on the caller's link a connection that has gone
  // is a hang-up.
  if (fault->connection_gone && OnTheCallersLink(op, subject)) {
    return Answer{true, HostStop(Stop::kHangUp, fault->reason), false, fault->written};
  }
  return Answer{true, HostError(fault->number, fault->reason), false, fault->written};
}

// The platform never sees such a call and cannot log it, so it is logged here to keep the log in
// call order. Calls passed down must not come this way, or they would be logged twice.
HostResult FaultHost::Answered(Op op, const CallOn& on, const HostResult& result) {
  if (log_ != nullptr) log_->Log(op, on);
  return result;
}

HostResult FaultHost::BreakResult() const {
  switch (break_cause) {
    case BreakCause::kKeyboard:
      break;
    case BreakCause::kSighup:
      return HostStop(Stop::kBreak, "SIGHUP", break_cause);
    case BreakCause::kTerminate:
      return HostStop(Stop::kBreak, "SIGTERM", break_cause);
    case BreakCause::kQuit:
      return HostStop(Stop::kBreak, "SIGQUIT", break_cause);
  }
  return HostStop(Stop::kBreak, "SIGINT", break_cause);
}

// The platform is told in either case. On letting go, a waiting break replaces the platform's own
// result, and clearing the flag keeps it from being reported twice.
HostResult FaultHost::HoldBreaks(bool hold) {
  breaks_held_ = hold;
  HostResult r = target()->HoldBreaks(hold);
  if (hold || !break_waiting_) return r;
  break_waiting_ = false;
  return BreakResult();
}

HostResult FaultHost::OpenStandard(StandardStream which, StreamInfo* info) {
  const CallOn on = CallOn::Stream(which);
  return Pass(Op::kOpenStandard, on, [&] {
    HostResult r = target()->OpenStandard(which, info);
    // The handle gets the same name Subject gives the stream itself; a failed open leaves no name
    // behind.
    if (r.ok()) opened_[info->handle] = StreamName(which);
    return r;
  });
}

HostResult FaultHost::Open(const char* path, Access access, int* handle) {
  const CallOn on = CallOn::Path(path, access);
  return Pass(Op::kOpen, on, [&] {
    HostResult r = target()->Open(path, access, handle);
    // Assigning replaces the name left by an earlier use of the same handle number.
    if (r.ok()) opened_[*handle] = path;
    return r;
  });
}

HostResult FaultHost::Read(int handle, uint64_t position, void* buffer, size_t size, size_t* done) {
  *done = 0;
  const CallOn on = CallOn::Handle(handle);
  Answer a = Decide(Op::kRead, on);
  if (a.answered) return Answered(Op::kRead, on, a.result);  // a short read included
  return target()->Read(handle, position, buffer, size, done);
}

HostResult FaultHost::Write(int handle, uint64_t position, const void* buffer, size_t size,
                            size_t* done) {
  *done = 0;
  const CallOn on = CallOn::Handle(handle);
  Answer a = Decide(Op::kWrite, on);
  if (!a.answered) return target()->Write(handle, position, buffer, size, done);
  // Never more than the caller offered: with 10 bytes to deliver and a write of 4, all 4 go out
  // and the injected result is still returned.
  const size_t part = std::min(a.written, size);
  if (part == 0) return Answered(Op::kWrite, on, a.result);
  // What a write cut short had delivered stays delivered: that part reaches
  // the platform (and its log). The call reports what was injected; what
  // the part itself met shows only in `done`.
  target()->Write(handle, position, buffer, part, done);
  return a.result;
}

HostResult FaultHost::Sync(int handle) {
  return Pass(Op::kSync, CallOn::Handle(handle), [&] { return target()->Sync(handle); });
}

HostResult FaultHost::Close(int handle) {
  return Pass(Op::kClose, CallOn::Handle(handle), [&] {
    // Runs only when the Close is really passed on. One failed by injection keeps its name, so
    // later calls on the handle still match a persistent fault.
    opened_.erase(handle);
    return target()->Close(handle);
  });
}

HostResult FaultHost::FileSize(const char* path, uint64_t* size) {
  return Pass(Op::kFileSize, CallOn::Path(path), [&] { return target()->FileSize(path, size); });
}

// The kind is set before Pass because an injected answer skips the platform, which would otherwise
// fill it in.
HostResult FaultHost::Lookup(const char* path, EntryKind* kind, char* actual, size_t capacity) {
  *kind = EntryKind::kMissing;
  return Pass(Op::kLookup, CallOn::Path(path),
              [&] { return target()->Lookup(path, kind, actual, capacity); });
}

HostResult FaultHost::CurrentDirectory(char* out, size_t capacity) {
  return Pass(Op::kCurrentDirectory, CallOn{},
              [&] { return target()->CurrentDirectory(out, capacity); });
}

HostResult FaultHost::FullName(const char* path, char* out, size_t capacity) {
  return Pass(Op::kFullName, CallOn::Path(path),
              [&] { return target()->FullName(path, out, capacity); });
}

// The three console calls share one kind and one empty subject, so a persistent fault that fires
// on one of them fails the others as well.
HostResult FaultHost::SetConsoleColor(uint8_t color) {
  return Pass(Op::kConsole, CallOn{}, [&] { return target()->SetConsoleColor(color); });
}

HostResult FaultHost::ClearConsole() {
  return Pass(Op::kConsole, CallOn{}, [&] { return target()->ClearConsole(); });
}

HostResult FaultHost::RestoreConsoleColors() {
  return Pass(Op::kConsole, CallOn{}, [&] { return target()->RestoreConsoleColors(); });
}

HostResult FaultHost::Pause(unsigned milliseconds) {
  return Pass(Op::kPause, CallOn{}, [&] { return target()->Pause(milliseconds); });
}

}  // namespace nextlogon::testing
