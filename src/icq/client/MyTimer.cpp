#include "icq/client/MyTimer.h"

#include "platform/Diagnostics.h"
#include "platform/MainThread.h"

namespace kestrava {

TMyTimer::TMyTimer() : timer_(std::make_unique<MainThreadTimer>()) {
  // The platform timer only ticks; arming is decided here.
  timer_->SetEnabled(false);
  timer_->SetOnTimer([this] { Tick(); });
}

TMyTimer::~TMyTimer() {
  SetEnabled(false);
  timer_->SetOnTimer(nullptr);
}

void TMyTimer::SetEnabled(bool value) {
  if (value == enabled_) return;
  enabled_ = value;
  Rearm();
}

void TMyTimer::SetInterval(std::uint32_t ms) {
  if (ms == interval_) return;
  interval_ = ms;
  Rearm();
}

void TMyTimer::SetOnTimer(std::function<void()> handler) {
  onTimer_ = std::move(handler);
  Rearm();
}

void TMyTimer::Rearm() {
  // Kill, then set again only when it can fire: a fresh period every time.
  timer_->SetEnabled(false);
  armed_ = interval_ != 0 && enabled_ && onTimer_ != nullptr;
  if (!armed_) return;
  timer_->SetInterval(interval_);
  timer_->SetEnabled(true);
}

void TMyTimer::Tick() {
  // A copy: the handler may replace itself or destroy the owner.
  std::function<void()> fn = onTimer_;
  if (!fn) return;
  try {
    fn();
  } catch (...) {
    // A failure of the handler stays here, as with a window procedure.
    LogCaughtFailure("the client's timer handler");
  }
}

}  // namespace kestrava
