// TMyTimer: the client's login time-out timer, a window-style timer that
// needs no form. It sits on the platform's main-thread timer and keeps the
// re-arming rules of a window timer: changing Enabled or Interval to a
// different value, and every assignment of OnTimer, kills the timer and sets
// it again only when Interval is not 0, Enabled is true and OnTimer is set.
// Assigning a value it already has does nothing. A failure thrown by the
// handler is caught and dropped.
//
// Owner: TICQClient (one per client). Thread: the main thread only (the
// thread that created it).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

namespace kestrava {

class MainThreadTimer;

class TMyTimer {
 public:
  TMyTimer();
  ~TMyTimer();
  TMyTimer(const TMyTimer&) = delete;
  TMyTimer& operator=(const TMyTimer&) = delete;

  bool Enabled() const { return enabled_; }
  void SetEnabled(bool value);
  std::uint32_t Interval() const { return interval_; }
  void SetInterval(std::uint32_t ms);
  const std::function<void()>& OnTimer() const { return onTimer_; }
  void SetOnTimer(std::function<void()> handler);

  // True while the underlying timer runs (Interval > 0, Enabled, OnTimer set).
  bool Armed() const { return armed_; }
  // Raises OnTimer as the timer's tick would. For tests that do not want to
  // wait for real time.
  void FireForTesting() { Tick(); }

 private:
  void Rearm();
  void Tick();

  bool enabled_ = true;
  std::uint32_t interval_ = 1000;
  bool armed_ = false;
  std::function<void()> onTimer_;
  std::unique_ptr<MainThreadTimer> timer_;
};

}  // namespace kestrava
