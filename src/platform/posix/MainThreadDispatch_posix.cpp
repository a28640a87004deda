// The dispatcher on Linux: an object on the Qt application object's thread
// that receives one wake-up event per queued hand-off.
#include <QCoreApplication>
#include <QEvent>
#include <QObject>
#include <QThread>

#include "platform/MainThread.h"
#include "platform/MainThreadDispatch.h"

namespace kestrava::main_thread_detail {

namespace {

const QEvent::Type kWakeEvent = static_cast<QEvent::Type>(QEvent::registerEventType());

std::mutex gCreateMutex;  // serialises creating the dispatcher; taken before QueueMutex()
class Dispatcher;
Dispatcher* gDispatcher = nullptr;  // guarded by QueueMutex()

class Dispatcher final : public QObject {
 public:
  bool event(QEvent* e) override {
    bool wake = false;
    {
      // The event was made by the poster under the queue's lock; reading
      // it under the same lock orders the two without relying on Qt's event
      // queue.
      std::lock_guard lock(QueueMutex());
      wake = e->type() == kWakeEvent;
    }
    if (!wake) return QObject::event(e);
    RunQueuedJob();
    return true;
  }
};

// Deletes the dispatcher and cancels the jobs it had not run, releasing
// their workers. Runs on the main thread when the application object is
// destroyed.
void DropDispatcher() {
  Dispatcher* d = nullptr;
  std::deque<std::shared_ptr<Job>> orphans;
  {
    std::lock_guard lock(QueueMutex());
    d = gDispatcher;
    gDispatcher = nullptr;
    orphans = TakeQueuedJobs();
  }
  delete d;
  for (const auto& job : orphans) job->Cancel();
}

// When this library is unloaded while the application lives on, the
// dispatcher (whose code is here) must go with it.
struct UnloadGuard {
  // The queue is made first, so that it is destroyed after this guard.
  UnloadGuard() { QueueMutex(); }
  ~UnloadGuard() {
    bool here = false;
    {
      std::lock_guard lock(QueueMutex());
      here = gDispatcher != nullptr && gDispatcher->thread() == QThread::currentThread();
    }
    if (here) {
      qRemovePostRoutine(&DropDispatcher);
      DropDispatcher();
    }
  }
} gUnloadGuard;

}  // namespace

bool DispatcherAlive() { return QCoreApplication::instance() != nullptr; }

// Creates the dispatcher when there is none. moveToThread delivers an event
// to it on this thread, so the queue's lock must not be held here.
bool PrepareDispatcher() {
  if (!MainThreadAvailable()) return false;
  std::lock_guard create(gCreateMutex);
  {
    std::lock_guard lock(QueueMutex());
    if (gDispatcher != nullptr) return true;
  }
  QCoreApplication* app = QCoreApplication::instance();
  if (app == nullptr || QCoreApplication::closingDown()) return false;
  auto* d = new Dispatcher;
  if (d->thread() != app->thread()) d->moveToThread(app->thread());
  // Runs first thing in the application object's destructor. The list of
  // these routines is emptied each time, so every new dispatcher adds it.
  qAddPostRoutine(&DropDispatcher);
  std::lock_guard lock(QueueMutex());
  gDispatcher = d;
  return true;
}

bool PostWakeUp() {
  // The application may be going away: then its dispatcher is, too.
  if (gDispatcher == nullptr || !MainThreadAvailable()) return false;
  QCoreApplication::postEvent(gDispatcher, new QEvent(kWakeEvent));
  return true;
}

}  // namespace kestrava::main_thread_detail
