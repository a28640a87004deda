// TTHreadTimer: a periodic timer driven by a worker thread of its own
// (TThreadTimerTrigger). The worker sleeps what is left of Interval in one
// wait, then hands a tick to the main thread and waits for it; the tick
// calls OnTimer(Sender = the timer). A stop request, a suspension or a new
// interval wakes the sleep at once (a new interval applies to the rest of
// the current period). Enabled starts false (no ticks), Interval at 100 ms.
// Disabling suspends the worker where it is in its period; enabling resumes
// it from there.
//
// Destruction ends the worker (also when disabled) and waits for it; a tick
// that is waiting for the main thread is dropped. Destroying the timer from
// inside its own OnTimer is allowed: the worker is then left to end by
// itself and touches nothing of the timer.
//
// Ownership: its creator (the direct-connection manager). Thread: every
// operation on the main thread; OnTimer runs on the main thread.
#pragma once

#include <cstdint>
#include <memory>

#include "net/NetEvents.h"

namespace kestrava {

class TTHreadTimer;

// The worker: copies of the timer's interval and handler, and its owner.
// Created and owned by the timer.
class TThreadTimerTrigger {
 public:
  explicit TThreadTimerTrigger(TTHreadTimer* owner);
  ~TThreadTimerTrigger();
  TThreadTimerTrigger(const TThreadTimerTrigger&) = delete;
  TThreadTimerTrigger& operator=(const TThreadTimerTrigger&) = delete;

  void SetInterval(std::int32_t ms);
  void SetOnTimer(TNotifyEvent handler);
  void Resume();
  void Suspend();
  // Number of Resume calls that actually resumed (for tests).
  std::uint32_t ResumeCount() const;

 private:
  struct State;
  std::shared_ptr<State> state_;
};

class TTHreadTimer : public TObject {
 public:
  TTHreadTimer();
  ~TTHreadTimer() override;

  bool Enabled() const { return enabled_; }
  void SetEnabled(bool value);
  std::int32_t Interval() const { return interval_; }
  void SetInterval(std::int32_t value);
  const TNotifyEvent& OnTimer() const { return onTimer_; }
  void SetOnTimer(TNotifyEvent handler);

  TThreadTimerTrigger& Trigger() { return *trigger_; }

 private:
  bool enabled_ = false;
  std::int32_t interval_ = 0;
  TNotifyEvent onTimer_;
  std::unique_ptr<TThreadTimerTrigger> trigger_;
};

}  // namespace kestrava
