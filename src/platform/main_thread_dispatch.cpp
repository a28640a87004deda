// The dispatcher object on the main thread and the events that carry jobs.
#include "platform/main_thread_dispatch.h"

#include <QCoreApplication>
#include <QEvent>
#include <QObject>
#include <QThread>

#include <exception>

namespace kestrava::main_thread_detail {

namespace {

const QEvent::Type kJobEvent = static_cast<QEvent::Type>(QEvent::registerEventType());

// Carries one job. Destroying it undelivered cancels the job.
class JobEvent final : public QEvent {
 public:
  JobEvent(std::shared_ptr<Job> job, std::function<bool()> skip)
      : QEvent(kJobEvent), job_(std::move(job)), skip_(std::move(skip)) {}
  ~JobEvent() override { job_->Cancel(); }
  JobEvent(const JobEvent&) = delete;
  JobEvent& operator=(const JobEvent&) = delete;

  void Deliver() { job_->Execute(skip_); }

 private:
  std::shared_ptr<Job> job_;
  std::function<bool()> skip_;
};

class Dispatcher final : public QObject {
 public:
  bool event(QEvent* e) override {
    if (e->type() != kJobEvent) return QObject::event(e);
    static_cast<JobEvent*>(e)->Deliver();
    return true;
  }
};

// The one dispatcher, created on first use for the current application
// object and deleted when that object is destroyed. Guarded by gMutex; an
// event is posted only while holding it, so the dispatcher cannot go away
// under a poster.
std::mutex gMutex;
Dispatcher* gDispatcher = nullptr;

// Deletes the dispatcher (and with it its undelivered events, which cancels
// their jobs). Runs on the main thread while the application object is
// destroyed.
void DropDispatcher() {
  Dispatcher* d = nullptr;
  {
    std::lock_guard lock(gMutex);
    d = gDispatcher;
    gDispatcher = nullptr;
  }
  delete d;
}

// When this library is unloaded while the application lives on, the
// dispatcher (whose code is here) must go with it.
struct UnloadGuard {
  ~UnloadGuard() {
    std::lock_guard lock(gMutex);
    if (gDispatcher != nullptr && gDispatcher->thread() == QThread::currentThread()) {
      delete gDispatcher;
      gDispatcher = nullptr;
    }
  }
} gUnloadGuard;

// With gMutex held: the dispatcher, created when missing; null when there is
// no application object or it is shutting down.
Dispatcher* DispatcherLocked() {
  QCoreApplication* app = QCoreApplication::instance();
  if (app == nullptr || QCoreApplication::closingDown()) return nullptr;
  if (gDispatcher == nullptr) {
    auto* d = new Dispatcher;
    if (d->thread() != app->thread()) d->moveToThread(app->thread());
    QObject::connect(app, &QObject::destroyed, d, &DropDispatcher, Qt::DirectConnection);
    gDispatcher = d;
  }
  return gDispatcher;
}

}  // namespace

void Job::Execute(const std::function<bool()>& skip) {
  {
    std::lock_guard lock(mutex_);
    if (state_ != State::Queued) return;
    // `skip` reads only an atomic flag, so asking it under our lock is safe.
    if (skip && skip()) {
      state_ = State::Cancelled;
      changed_.notify_all();
      return;
    }
    state_ = State::Running;
  }
  try {
    fn_();
  } catch (...) {
    // A failure in a handler must not unwind into the event loop; the
    // worker learns only that the hand-off ran.
  }
  std::lock_guard lock(mutex_);
  if (state_ == State::Running) state_ = State::Done;
  changed_.notify_all();
}

void Job::Cancel() {
  std::lock_guard lock(mutex_);
  if (state_ == State::Queued || state_ == State::Running) {
    state_ = State::Cancelled;
    changed_.notify_all();
  }
}

bool Job::Wait() {
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [this] { return state_ == State::Done || state_ == State::Cancelled; });
  return state_ == State::Done;
}

bool Post(std::shared_ptr<Job> job, std::function<bool()> skip) {
  std::lock_guard lock(gMutex);
  Dispatcher* d = DispatcherLocked();
  if (d == nullptr) return false;
  // postEvent takes ownership; if the event is dropped undelivered its
  // destructor cancels the job.
  QCoreApplication::postEvent(d, new JobEvent(std::move(job), std::move(skip)));
  return true;
}

}  // namespace kestrava::main_thread_detail
