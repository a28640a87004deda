// The main thread on Linux: the thread of the Qt application object, and
// processing its events for a wait.
#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QThread>
#include <QTimer>

#include "platform/MainThread.h"
#include "platform/MainThreadSystem.h"

namespace kestrava {

bool MainThreadAvailable() {
  return QCoreApplication::instance() != nullptr && !QCoreApplication::closingDown();
}

bool IsMainThread() {
  QCoreApplication* app = QCoreApplication::instance();
  return app != nullptr && app->thread() == QThread::currentThread();
}

// The Qt application object is the main thread's loop; nothing to set up.
bool AttachMainThread() { return MainThreadAvailable(); }
void DetachMainThread() {}

}  // namespace kestrava

namespace kestrava::main_thread_detail {

// A short repeating timer wakes the event loop for as long as the wait
// lasts; between wake-ups the thread sleeps in the event dispatcher.
struct EventPump::State {
  QTimer wake;
};

EventPump::EventPump() : state_(std::make_unique<State>()) {
  state_->wake.setTimerType(Qt::PreciseTimer);
  state_->wake.start(2);
}

EventPump::~EventPump() = default;

EventPump::Result EventPump::Step(const std::function<bool()>& /*done*/) {
  if (QAbstractEventDispatcher::instance() == nullptr) return Result::Stopped;
  QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
  return Result::Waited;
}

}  // namespace kestrava::main_thread_detail
