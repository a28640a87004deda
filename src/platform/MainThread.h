// The main thread and hand-offs to it.
//
// Everything of the plug-in runs on one thread, the host's main thread (the
// thread of the Qt application object on Linux; on Windows the host's thread
// that attached the plug-in, whose message loop dispatches the messages of a
// hidden message-only window). Socket threads, the listener and the
// thread-timer workers hand each notification to it and wait until the
// handler has returned.
//
// Thread: RunOnMainThread and IsMainThread from any thread; MainThreadTimer
// and PumpMainThreadUntil on the main thread only.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>

namespace kestrava {

// True when a main thread exists to hand work to (a Qt application object
// has been created and its event loop can run; on Windows, a thread has
// attached).
bool MainThreadAvailable();

// Called on the host's thread when a plug-in attaches: makes that thread the
// main thread where the platform needs to be told (Windows: creates the
// hidden message-only window that hand-offs and main-thread timers use).
// Attachments are counted. True when hand-offs can run.
bool AttachMainThread();
// Undoes one AttachMainThread on the same thread. The last one destroys the
// window: hand-offs still queued are cancelled, timers stop. Nothing on Linux.
void DetachMainThread();
// True when called on the main thread.
bool IsMainThread();

// Runs `fn` on the main thread and returns after it has returned. On the
// main thread itself it is a direct call. Returns false (without running
// `fn`) when no main thread is available, or when the application is shutting
// down. A failure thrown by `fn` is caught and discarded on the main thread.
// Never call it while holding a lock the main thread may want.
bool RunOnMainThread(const std::function<void()>& fn);

// Queues `fn` to run on the main thread later and returns at once. Used to
// release objects after the notification that closed them has returned.
bool PostToMainThread(std::function<void()> fn);

// On the main thread, when the plug-in is being unloaded (after its objects
// are torn down, before the last DetachMainThread): runs the hand-offs still
// queued (releases posted by notifications) and joins the handed-over
// threads (platform/OwnedThreads.h), until neither is left. Afterwards no
// thread of the library runs and nothing of it waits in the queue, except
// leavable threads (drive probes stuck in the system) still running after
// `leaveAfter`: those are left detached, holding the library themselves, and
// counted in the result (and written to the diagnostics).
std::size_t FinishMainThreadWork(
    std::chrono::milliseconds leaveAfter = std::chrono::milliseconds(3000));

// A hand-off channel between one worker thread and its owner on the main
// thread, for workers the owner may have to stop while they wait. Run hands
// `fn` to the main thread and waits like RunOnMainThread; Close (on the main
// thread) makes a waiting Run return false at once and every later Run return
// false without running `fn`, so the owner can join the worker without a
// deadlock. A hand-off that was already queued when Close came is skipped.
// Copies share one channel.
class HandOffGate {
 public:
  HandOffGate();
  bool Run(const std::function<void()>& fn) const;
  void Close() const;
  bool Closed() const;

 private:
  struct State;
  std::shared_ptr<State> state_;
};

// Processes main-thread events until `done()` is true or `timeoutMs` passed.
// Returns the last value of `done()`. For tests and for modal waits.
bool PumpMainThreadUntil(const std::function<bool()>& done, int timeoutMs);

// A periodic timer whose ticks run on the main thread, with the semantics of
// a window timer: Enabled starts true, Interval starts at 1000 ms, OnTimer
// may be empty (ticks then do nothing). Changing Interval while enabled
// restarts the period. Create and use it on the main thread.
class MainThreadTimer {
 public:
  MainThreadTimer();
  ~MainThreadTimer();
  MainThreadTimer(const MainThreadTimer&) = delete;
  MainThreadTimer& operator=(const MainThreadTimer&) = delete;

  bool Enabled() const;
  void SetEnabled(bool enabled);
  std::uint32_t Interval() const;
  void SetInterval(std::uint32_t ms);
  void SetOnTimer(std::function<void()> handler);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace kestrava
