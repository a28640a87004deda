// The dispatcher object on the main thread, the queue of jobs and their wake-ups.
#include "platform/MainThreadDispatch.h"

#include <QCoreApplication>
#include <QEvent>
#include <QObject>
#include <QThread>

#include <deque>

namespace kestrava::main_thread_detail {

namespace {

const QEvent::Type kWakeEvent = static_cast<QEvent::Type>(QEvent::registerEventType());

struct QueuedJob {
  std::shared_ptr<Job> job;
  std::function<bool()> skip;
};

// The jobs themselves wait in our own queue, under our own lock, so that
// handing them over does not depend on the event queue's internal locking;
// each job posts one wake-up event, and each wake-up runs the oldest job.
// One job per event keeps a handler that runs a nested event loop from
// stalling the jobs behind it.
std::mutex gCreateMutex;  // serialises creating the dispatcher; taken before gMutex
std::mutex gMutex;        // guards everything below
class Dispatcher;
Dispatcher* gDispatcher = nullptr;
std::deque<QueuedJob> gQueue;

class Dispatcher final : public QObject {
 public:
  bool event(QEvent* e) override {
    QueuedJob next;
    {
      // The event was made by the poster under gMutex; reading it under the
      // same lock orders the two without relying on the event queue.
      std::unique_lock lock(gMutex);
      if (e->type() != kWakeEvent) {
        lock.unlock();
        return QObject::event(e);
      }
      if (gQueue.empty()) return true;
      next = std::move(gQueue.front());
      gQueue.pop_front();
    }
    next.job->Execute(next.skip);
    return true;
  }
};

// Deletes the dispatcher and cancels the jobs it had not run, releasing
// their workers. Runs on the main thread when the application object is
// destroyed.
void DropDispatcher() {
  Dispatcher* d = nullptr;
  std::deque<QueuedJob> orphans;
  {
    std::lock_guard lock(gMutex);
    d = gDispatcher;
    gDispatcher = nullptr;
    orphans.swap(gQueue);
  }
  delete d;
  for (QueuedJob& q : orphans) q.job->Cancel();
}

// When this library is unloaded while the application lives on, the
// dispatcher (whose code is here) must go with it.
struct UnloadGuard {
  ~UnloadGuard() {
    bool here = false;
    {
      std::lock_guard lock(gMutex);
      here = gDispatcher != nullptr && gDispatcher->thread() == QThread::currentThread();
    }
    if (here) {
      qRemovePostRoutine(&DropDispatcher);
      DropDispatcher();
    }
  }
} gUnloadGuard;

bool AppAvailable() {
  return QCoreApplication::instance() != nullptr && !QCoreApplication::closingDown();
}

// Creates the dispatcher when there is none. moveToThread delivers an event
// to it on this thread, so gMutex must not be held here.
void EnsureDispatcher() {
  std::lock_guard create(gCreateMutex);
  {
    std::lock_guard lock(gMutex);
    if (gDispatcher != nullptr) return;
  }
  QCoreApplication* app = QCoreApplication::instance();
  if (app == nullptr || QCoreApplication::closingDown()) return;
  auto* d = new Dispatcher;
  if (d->thread() != app->thread()) d->moveToThread(app->thread());
  // Runs first thing in the application object's destructor. The list of
  // these routines is emptied each time, so every new dispatcher adds it.
  qAddPostRoutine(&DropDispatcher);
  std::lock_guard lock(gMutex);
  gDispatcher = d;
}

}  // namespace

bool DispatcherAlive() { return QCoreApplication::instance() != nullptr; }

bool RunQueuedJob() {
  QueuedJob next;
  {
    std::lock_guard lock(gMutex);
    if (gQueue.empty()) return false;
    next = std::move(gQueue.front());
    gQueue.pop_front();
  }
  next.job->Execute(next.skip);
  return true;
}

bool Post(std::shared_ptr<Job> job, std::function<bool()> skip) {
  if (!AppAvailable()) return false;
  EnsureDispatcher();
  std::lock_guard lock(gMutex);
  Dispatcher* d = gDispatcher;
  // Checked again under the lock: the application may be going away.
  if (d == nullptr || !AppAvailable()) return false;
  gQueue.push_back({std::move(job), std::move(skip)});
  QCoreApplication::postEvent(d, new QEvent(kWakeEvent));
  return true;
}

}  // namespace kestrava::main_thread_detail
