#include "host/windows_streams.h"

#include <cstring>

#include "host/errors.h"

namespace nextlogon {
namespace {

constexpr DWORD kRecallSliceMs = 10;
constexpr int kRecallSlices = 100;  // a call no cancelling reaches in 1 s is given up

DWORD WINAPI WorkerThread(LPVOID param) {
  StreamWorker& w = *static_cast<StreamWorker*>(param);
  for (;;) {
    if (WaitForSingleObject(w.go, INFINITE) != WAIT_OBJECT_0) return 1;
    DWORD moved = 0;
    BOOL ok = w.writing ? WriteFile(w.file, w.block, w.size, &moved, nullptr)
                        : ReadFile(w.file, w.block, w.size, &moved, nullptr);
    w.error = ok ? NO_ERROR : GetLastError();
    w.moved = moved;
    SetEvent(w.done);
  }
}

bool StartWorker(StreamWorker& w, HANDLE file) {
  if (w.thread != nullptr) return true;
  w.file = file;
  if (w.go == nullptr) w.go = CreateEventA(nullptr, FALSE, FALSE, nullptr);
  if (w.done == nullptr) w.done = CreateEventA(nullptr, FALSE, FALSE, nullptr);
  if (w.go == nullptr || w.done == nullptr) return false;
  w.thread = CreateThread(nullptr, 0, WorkerThread, &w, 0, nullptr);
  return w.thread != nullptr;
}

// Gets the worker's call back: one that cannot complete at once is
// cancelled. The cancelling is repeated, since the thread may not have
// entered its call yet when it is first asked; a call that completes at
// once does so before any cancelling can reach it.
bool Recall(StreamWorker& w) {
  for (int i = 0; i < kRecallSlices; ++i) {
    CancelSynchronousIo(w.thread);
    if (WaitForSingleObject(w.done, kRecallSliceMs) == WAIT_OBJECT_0) return true;
  }
  w.lost = true;
  return false;
}

}  // namespace

bool BlockingStreams::Start(int index, HANDLE file) { return StartWorker(workers_[index], file); }

// What is left of the caller's last bytes is handed over first; a read
// is handed to the worker only when none is.
HostResult BlockingStreams::Read(int index, HANDLE file, bool console, char* buffer, DWORD want,
                                 size_t* done) {
  StreamWorker& w = workers_[index];
  if (w.handed == w.moved) {
    if (stops_->leaving()) {
      return stops_->leaving_stop();  // the caller's input is not waited for any more
    }
    if (w.lost) return kStalled;
    // On the console only the first key is waited for within the limit:
    // the line that follows is the console's to edit until Enter.
    if (console && (waits_->idle_limited() || waits_->deadline_set())) {
      HostResult key = waits_->AwaitConsoleKey(file);
      if (!key.ok()) return key;
    }
    w.writing = false;
    w.size = kWorkerBlock;
    w.handed = 0;
    SetEvent(w.go);
    Wake wake = AwaitWorker(w, waits_->idle_limited() && !console);
    if (wake != Wake::kDone && !Recall(w)) {
      w.moved = 0;
    } else if (w.error != NO_ERROR) {
      w.moved = 0;
    }
    if (wake != Wake::kDone) return waits_->Ended(wake);
    // A Ctrl-C on the console ends the console's read before the handler
    // has said so: give the handler its moment.
    if (console && (w.error == ERROR_OPERATION_ABORTED || (w.error == NO_ERROR && w.moved == 0))) {
      WaitForSingleObject(BreakEvent(), 500);
      if (stops_->BreakPending()) return stops_->BreakStop();
    }
    if (w.error != NO_ERROR) return waits_->ReadFailure(index, true, w.error);
  }
  DWORD n = w.moved - w.handed;
  if (n > want) n = want;
  std::memcpy(buffer, w.block + w.handed, n);
  w.handed += n;
  *done = n;
  return HostOk();
}

// Block by block; standard error is the sysop's, never bound by the
// caller's idle limit.
HostResult BlockingStreams::Write(int index, const char* bytes, size_t size, size_t* done) {
  StreamWorker& w = workers_[index];
  bool caller = index != 2;
  static const HostResult kConsoleStalled =
      HostError(kWriteFault, "it took nothing for a few seconds (a log nobody reads?)");
  if (!caller && console_stalled_) return kConsoleStalled;
  while (*done < size) {
    if (stops_->BreakPending()) return stops_->BreakStop();
    if (w.lost) return stops_->leaving() ? stops_->leaving_stop() : kStalled;
    size_t left = size - *done;
    DWORD chunk = static_cast<DWORD>(left < kWorkerBlock ? left : kWorkerBlock);
    std::memcpy(w.block, bytes + *done, chunk);
    w.writing = true;
    w.size = chunk;
    SetEvent(w.go);
    // On the way out each block makes one attempt: what the stream does
    // not take at once is dropped.
    bool leaving = stops_->leaving();
    Wake wake = leaving  ? Wake::kDone
                : caller ? AwaitWorker(w, waits_->idle_limited())
                         : waits_->AwaitEventWithin(w.done, waits_->ConsoleBoundMs());
    bool back = (!leaving && wake == Wake::kDone) || Recall(w);
    if (back) {
      *done += w.moved;
    }
    if (!caller && wake == Wake::kIdle) {
      console_stalled_ = true;
      return kConsoleStalled;
    }
    if (wake != Wake::kDone) return waits_->Ended(wake);
    if (leaving && (!back || w.error == ERROR_OPERATION_ABORTED)) return stops_->leaving_stop();
    if (!back) return kStalled;
    if (w.error != NO_ERROR) return waits_->StreamFailure(index, w.error);
    if (w.moved == 0) return kWriteCameShort;
    if (leaving && w.moved < chunk) return stops_->leaving_stop();
  }
  return HostOk();
}

}  // namespace nextlogon
