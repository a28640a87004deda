// TTHreadTimer and its worker TThreadTimerTrigger. The worker's state is
// shared with it, so a worker that is left to end by itself (timer destroyed
// inside its own tick) never touches freed memory.
#include "net/ThreadTimer.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "platform/MainThread.h"
#include "platform/OwnedThreads.h"

namespace kestrava {

struct TThreadTimerTrigger::State {
  std::mutex mutex;
  std::condition_variable changed;
  bool running = false;  // resumed (the timer is enabled)
  bool stop = false;
  std::int32_t interval = 100;
  TNotifyEvent onTimer;
  TTHreadTimer* owner = nullptr;
  std::uint32_t resumes = 0;
  bool inTick = false;  // main thread only
  HandOffGate gate;
  std::thread worker;
  std::atomic<bool> ended{false};  // set by the worker as its last act

  // Waits while suspended; false when told to stop.
  bool WaitRunning(std::unique_lock<std::mutex>& lock) {
    changed.wait(lock, [this] { return stop || running; });
    return !stop;
  }

  static void Run(const std::shared_ptr<State>& self) {
    using Clock = std::chrono::steady_clock;
    // Time spent running in the current period; a suspension keeps it, so
    // enabling again resumes the period where it was left.
    Clock::duration slept{0};
    std::unique_lock lock(self->mutex);
    while (self->WaitRunning(lock)) {
      // One sleep for what is left of the period, cut short by a stop
      // request, a suspension or a new interval (which then applies to
      // the rest of the period): one wake-up per tick while idle.
      const std::int32_t interval = self->interval;
      const Clock::duration period = std::chrono::milliseconds(std::max<std::int32_t>(interval, 0));
      if (slept < period) {
        const auto start = Clock::now();
        self->changed.wait_for(lock, period - slept, [&self, interval] {
          return self->stop || !self->running || self->interval != interval;
        });
        slept += Clock::now() - start;
        if (self->stop) return;
        if (!self->running || self->interval != interval) continue;
        if (slept < period) continue;  // woken early without cause
      }
      slept = Clock::duration{0};
      lock.unlock();
      self->gate.Run([self] {
        // On the main thread, where the timer is destroyed: no lock needed
        // for the owner, but the handler copy is taken under the lock.
        TNotifyEvent handler;
        TTHreadTimer* sender = nullptr;
        {
          std::lock_guard guard(self->mutex);
          if (self->stop) return;
          handler = self->onTimer;
          sender = self->owner;
        }
        if (!handler) return;
        self->inTick = true;
        handler(sender);
        self->inTick = false;
      });
      lock.lock();
    }
  }
};

TThreadTimerTrigger::TThreadTimerTrigger(TTHreadTimer* owner) : state_(std::make_shared<State>()) {
  state_->owner = owner;
  std::shared_ptr<State> state = state_;
  state_->worker = std::thread([state] {
    State::Run(state);
    state->ended.store(true, std::memory_order_release);
  });
}

TThreadTimerTrigger::~TThreadTimerTrigger() {
  {
    std::lock_guard lock(state_->mutex);
    state_->stop = true;
    state_->onTimer = nullptr;
  }
  state_->changed.notify_all();
  // A tick waiting for the main thread is dropped.
  state_->gate.Close();
  if (state_->inTick) {
    // Destroyed from inside its own tick: the worker cannot be joined here
    // (its hand-off is this very call); it ends by itself on shared state
    // and is joined later (at the latest when the library is unloaded).
    HandOverThread(std::move(state_->worker), ThreadEndedFlag(state_, &state_->ended));
  } else {
    state_->worker.join();
  }
}

void TThreadTimerTrigger::SetInterval(std::int32_t ms) {
  {
    std::lock_guard lock(state_->mutex);
    state_->interval = ms;
  }
  state_->changed.notify_all();
}

void TThreadTimerTrigger::SetOnTimer(TNotifyEvent handler) {
  std::lock_guard lock(state_->mutex);
  state_->onTimer = std::move(handler);
}

void TThreadTimerTrigger::Resume() {
  {
    std::lock_guard lock(state_->mutex);
    if (state_->running) return;
    state_->running = true;
    ++state_->resumes;
  }
  state_->changed.notify_all();
}

void TThreadTimerTrigger::Suspend() {
  {
    std::lock_guard lock(state_->mutex);
    state_->running = false;
  }
  state_->changed.notify_all();
}

std::uint32_t TThreadTimerTrigger::ResumeCount() const {
  std::lock_guard lock(state_->mutex);
  return state_->resumes;
}

// --- TTHreadTimer ------------------------------------------------------------

TTHreadTimer::TTHreadTimer() : trigger_(std::make_unique<TThreadTimerTrigger>(this)) {
  SetInterval(100);
  SetOnTimer(nullptr);
}

TTHreadTimer::~TTHreadTimer() { trigger_.reset(); }

void TTHreadTimer::SetEnabled(bool value) {
  if (value == enabled_) return;
  enabled_ = value;
  if (value) {
    trigger_->Resume();
  } else {
    trigger_->Suspend();
  }
}

void TTHreadTimer::SetInterval(std::int32_t value) {
  if (value == interval_) return;
  interval_ = value;
  trigger_->SetInterval(value);
}

void TTHreadTimer::SetOnTimer(TNotifyEvent handler) {
  onTimer_ = handler;
  trigger_->SetOnTimer(std::move(handler));
}

}  // namespace kestrava
