// The main thread of a Qt application object, and waiting on it.
#include "platform/MainThread.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <thread>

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

// --- Waiting on the main thread ----------------------------------------------

bool PumpMainThreadUntil(const std::function<bool()>& done, int timeoutMs) {
  using Clock = std::chrono::steady_clock;
  const auto deadline = Clock::now() + std::chrono::milliseconds(std::max(timeoutMs, 0));
  if (!IsMainThread()) {
    // No event loop of ours here: poll gently.
    while (!done()) {
      if (Clock::now() >= deadline) return done();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
  }
  // A short repeating timer wakes the event loop so that `done` is asked
  // again even when what it watches changes without an event; between
  // wake-ups the thread sleeps in the event dispatcher.
  QTimer wake;
  wake.setTimerType(Qt::PreciseTimer);
  wake.start(2);
  while (!done()) {
    if (Clock::now() >= deadline) return done();
    if (QAbstractEventDispatcher::instance() == nullptr) return done();
    QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
  }
  return true;
}

}  // namespace kestrava
