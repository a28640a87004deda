// TThread: start, stop request, hand-off to the main thread, join and
// self-release.
#include "net/Thread.h"

#include "platform/OwnedThreads.h"

namespace kestrava {

TThread::~TThread() { StopThread(); }

void TThread::Terminate() { terminated_.store(true, std::memory_order_release); }

bool TThread::Started() const {
  std::lock_guard lock(stateMutex_);
  return started_;
}

bool TThread::Finished() const {
  std::lock_guard lock(stateMutex_);
  return !started_ || finished_;
}

void TThread::Start() {
  std::lock_guard lock(stateMutex_);
  if (started_) return;
  started_ = true;
  thread_ = std::thread([this] { ThreadMain(); });
}

void TThread::Release() {
  bool running = false;
  std::thread thread;
  ThreadEndedFlag ended;
  {
    // Held while stopping and waking, so the thread cannot end and miss the
    // flag in between (the thread takes this lock on its way out).
    std::lock_guard lock(stateMutex_);
    running = started_ && !finished_;
    if (running) {
      Terminate();
      WakeThread();
      freeOnTerminate_ = true;
      ended = NewThreadEndedFlag();
      ended_ = ended;
      thread = std::move(thread_);
    }
  }
  if (running) {
    // The thread deletes the object when its body returns; nobody joins it
    // there, so it is handed over to be joined later (at the latest when
    // the library is unloaded).
    HandOverThread(std::move(thread), std::move(ended));
    return;
  }
  delete this;
}

bool TThread::Synchronize(const std::function<void()>& fn) { return gate_.Run(fn); }

void TThread::StopThread() {
  // A waiting hand-off returns at once, so the join below cannot wait for
  // the main thread, even when this runs inside one of the thread's own
  // notifications.
  gate_.Close();
  Terminate();
  WakeThread();
  if (thread_.joinable() && thread_.get_id() != std::this_thread::get_id()) thread_.join();
}

void TThread::ThreadMain() {
  if (!Terminated()) RunThread();
  AfterRun();
  bool selfRelease = false;
  ThreadEndedFlag ended;
  {
    std::lock_guard lock(stateMutex_);
    finished_ = true;
    selfRelease = freeOnTerminate_;
    ended = ended_;
  }
  if (selfRelease) {
    delete this;
    ended->store(true, std::memory_order_release);
  }
}

}  // namespace kestrava
