// MainThreadTimer: a window-timer look-alike over the system's own timer
// (platform/MainThreadSystem.h).
#include <algorithm>

#include "platform/Diagnostics.h"
#include "platform/MainThread.h"
#include "platform/MainThreadSystem.h"

namespace kestrava {

struct MainThreadTimer::Impl {
  main_thread_detail::SystemTimer system{[this] { Tick(); }};
  bool enabled = true;
  std::uint32_t interval = 1000;
  std::function<void()> handler;

  // Like a window timer: it runs while enabled, with a nonzero interval and
  // a handler to call. Every change stops it and starts a fresh period.
  void Update() {
    system.Stop();
    if (enabled && interval > 0 && handler) {
      // A window timer's longest period; a longer interval is capped to it.
      system.Start(std::min<std::uint32_t>(interval, 0x7FFFFFFF));
    }
  }

  void Tick() {
    // A copy: the handler may replace itself or destroy this timer, so
    // nothing of `this` is touched after the call.
    std::function<void()> fn = handler;
    if (!fn) return;
    try {
      fn();
    } catch (...) {
      // Failures stay out of the event loop.
      LogCaughtFailure("a main-thread timer's handler");
    }
  }
};

MainThreadTimer::MainThreadTimer() : impl_(std::make_unique<Impl>()) {}

MainThreadTimer::~MainThreadTimer() = default;

bool MainThreadTimer::Enabled() const { return impl_->enabled; }

void MainThreadTimer::SetEnabled(bool enabled) {
  if (impl_->enabled == enabled) return;
  impl_->enabled = enabled;
  impl_->Update();
}

std::uint32_t MainThreadTimer::Interval() const { return impl_->interval; }

void MainThreadTimer::SetInterval(std::uint32_t ms) {
  if (impl_->interval == ms) return;
  impl_->interval = ms;
  impl_->Update();
}

void MainThreadTimer::SetOnTimer(std::function<void()> handler) {
  impl_->handler = std::move(handler);
  impl_->Update();
}

}  // namespace kestrava
