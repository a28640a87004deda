// TThread: the worker-thread base of sockets and of the listening server.
//
// The object is its thread: Start runs RunThread on a new thread once. The
// owner (on the main thread) asks the thread to stop with Terminate, and a
// derived class wakes it from whatever it blocks on. Synchronize hands a call
// to the main thread and waits for it; the hand-off goes through a gate that
// destruction closes first, so joining never deadlocks against a thread that
// waits for the main thread.
//
// Self-release: Release() frees the object without waiting. A thread that
// has not ended is told to stop and deletes the object on its own thread when
// its body returns (after any notification under way has returned), and its
// thread is handed over to be joined later (platform/OwnedThreads.h); an
// object whose thread has ended, or never started, is deleted at once.
//
// Ownership: the creator, until it calls Release(). Thread: Start,
// Terminate, Release and destruction on the owner's (main) thread; the body
// on its own thread. Never destroy the object from inside one of its own
// notifications (use Release there).
#pragma once

#include <atomic>
#include <functional>
#include <mutex>
#include <thread>

#include "net/NetEvents.h"
#include "platform/MainThread.h"
#include "platform/OwnedThreads.h"

namespace kestrava {

class TThread : public TObject {
 public:
  ~TThread() override;

  // Asks the thread to stop; it ends at its next check. Does not wait.
  void Terminate();
  bool Terminated() const { return terminated_.load(std::memory_order_acquire); }

  // Self-release (see above). The caller forgets the pointer.
  void Release();

  // True once Start has launched the thread.
  bool Started() const;
  // True when the thread body has returned (or the thread never started).
  bool Finished() const;

 protected:
  TThread() = default;

  // Launches the thread (once; later calls do nothing).
  void Start();
  // The thread body.
  virtual void RunThread() = 0;
  // Wakes the thread from a blocking wait after Terminate. May run under the
  // object's state lock: it must only take locks that the thread never holds
  // while it ends.
  virtual void WakeThread() {}
  // Runs `fn` on the main thread and waits for it. False when it did not run
  // (the object is being destroyed, or there is no main thread).
  bool Synchronize(const std::function<void()>& fn);
  // Stops and joins the thread: closes the hand-off gate, terminates, wakes,
  // and waits for the body to return. Every destructor of a class that
  // overrides RunThread or WakeThread calls it first, so the thread never
  // sees a half-destroyed object. Safe to call more than once.
  void StopThread();
  // Runs after the body, on the thread, before a self-release (closes
  // descriptors nobody uses any more).
  virtual void AfterRun() {}

 private:
  void ThreadMain();

  std::thread thread_;
  mutable std::mutex stateMutex_;
  bool started_ = false;
  bool finished_ = false;
  bool freeOnTerminate_ = false;
  ThreadEndedFlag ended_;  // set once released while running
  std::atomic<bool> terminated_{false};
  std::atomic<bool> inSync_{false};
  HandOffGate gate_;
};

}  // namespace kestrava
