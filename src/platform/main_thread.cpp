// Hand-offs to the main thread and waiting on it.
#include "platform/main_thread.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "platform/main_thread_dispatch.h"

namespace kestrava {

using main_thread_detail::Job;

namespace {

// Runs `fn` here, on the main thread, keeping its failures to itself.
void CallHere(const std::function<void()>& fn) {
  try {
    fn();
  } catch (...) {
  }
}

}  // namespace

bool MainThreadAvailable() {
  return QCoreApplication::instance() != nullptr && !QCoreApplication::closingDown();
}

bool IsMainThread() {
  QCoreApplication* app = QCoreApplication::instance();
  return app != nullptr && app->thread() == QThread::currentThread();
}

bool RunOnMainThread(const std::function<void()>& fn) {
  if (!MainThreadAvailable()) return false;
  if (IsMainThread()) {
    // A blocking queued call to our own thread would wait for itself.
    CallHere(fn);
    return true;
  }
  auto job = std::make_shared<Job>(fn);
  if (!main_thread_detail::Post(job)) return false;
  return job->Wait();
}

bool PostToMainThread(std::function<void()> fn) {
  // Nobody waits for this job; its result is dropped with the event.
  return main_thread_detail::Post(std::make_shared<Job>(std::move(fn)));
}

// --- HandOffGate ------------------------------------------------------------

struct HandOffGate::State {
  std::atomic<bool> closed{false};
  std::mutex mutex;  // guards `waiting`
  std::vector<std::shared_ptr<Job>> waiting;
};

HandOffGate::HandOffGate() : state_(std::make_shared<State>()) {}

bool HandOffGate::Run(const std::function<void()>& fn) const {
  if (state_->closed.load()) return false;
  if (!MainThreadAvailable()) return false;
  if (IsMainThread()) {
    CallHere(fn);
    return true;
  }
  auto job = std::make_shared<Job>(fn);
  {
    std::lock_guard lock(state_->mutex);
    // Checked again under the lock: a Close between the first check and
    // here must not miss this job.
    if (state_->closed.load()) return false;
    state_->waiting.push_back(job);
  }
  std::shared_ptr<State> state = state_;
  const bool posted =
      main_thread_detail::Post(job, [state] { return state->closed.load(); });
  const bool ran = posted && job->Wait();
  std::lock_guard lock(state_->mutex);
  std::erase(state_->waiting, job);
  return ran;
}

void HandOffGate::Close() const {
  std::vector<std::shared_ptr<Job>> waiting;
  {
    std::lock_guard lock(state_->mutex);
    state_->closed.store(true);
    waiting = state_->waiting;
  }
  for (const auto& job : waiting) job->Cancel();
}

bool HandOffGate::Closed() const { return state_->closed.load(); }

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
