// The main-thread timer's system part on Linux: a QTimer.
#include <QTimer>

#include "platform/MainThreadSystem.h"

namespace kestrava::main_thread_detail {

struct SystemTimer::State {
  QTimer timer;
};

SystemTimer::SystemTimer(std::function<void()> tick) : state_(std::make_unique<State>()) {
  QObject::connect(&state_->timer, &QTimer::timeout, std::move(tick));
}

SystemTimer::~SystemTimer() = default;

void SystemTimer::Start(std::uint32_t ms) { state_->timer.start(static_cast<int>(ms)); }

void SystemTimer::Stop() { state_->timer.stop(); }

}  // namespace kestrava::main_thread_detail
