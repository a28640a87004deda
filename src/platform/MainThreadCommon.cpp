// The hand-offs as both systems have them: running a job on the main thread
// and waiting for it, the queue of jobs, the cancellable gate, the job's own
// states, the unload's last round of work, and waiting on the main thread.
// Where the main thread is and how a wake-up reaches it is the dispatcher's
// business (Qt's event loop, or the Windows host's message loop).
#include <algorithm>
#include <atomic>
#include <chrono>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/Diagnostics.h"
#include "platform/MainThread.h"
#include "platform/MainThreadDispatch.h"
#include "platform/MainThreadSystem.h"
#include "platform/OwnedThreads.h"

namespace kestrava {

using main_thread_detail::Job;

namespace {

// Runs `fn` here, on the main thread, keeping its failures to itself.
void CallHere(const std::function<void()>& fn) {
  try {
    fn();
  } catch (...) {
    LogCaughtFailure("a call on the main thread");
  }
}

}  // namespace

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
  using Step = main_thread_detail::EventPump::Result;
  main_thread_detail::EventPump pump;
  while (!done()) {
    if (Clock::now() >= deadline) return done();
    switch (pump.Step(done)) {
      case Step::Waited: break;
      case Step::Done: return true;
      case Step::Stopped: return done();
    }
  }
  return true;
}

std::size_t FinishMainThreadWork(std::chrono::milliseconds leaveAfter) {
  const bool onMainThread = IsMainThread();
  const auto leaveAt = std::chrono::steady_clock::now() + leaveAfter;
  std::size_t left = 0;
  // A thread that is ending may still hand a last notification to this
  // thread and wait for it, so it is never joined blindly: queued jobs run
  // here while the handed-over threads end, and only ended ones are joined.
  for (;;) {
    if (onMainThread) {
      while (main_thread_detail::RunQueuedJob()) {
      }
    }
    JoinEndedHandedOverThreads();
    if (HandedOverThreadCount() == 0 && !(onMainThread && main_thread_detail::RunQueuedJob()))
      break;
    // A drive probe stuck on a drive that does not answer would hold the
    // host's thread for as long as the drive keeps silent.
    if (std::chrono::steady_clock::now() >= leaveAt) left += LeaveRunningLeavableThreads();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  if (left > 0) {
    LogDiagnostic("unloading left " + std::to_string(left) +
                  " drive probe thread(s) running that did not end in time");
  }
  return left;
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
  std::shared_ptr<State> state = state_;
  auto job = std::make_shared<Job>(fn, [state] { return state->closed.load(); });
  {
    std::lock_guard lock(state_->mutex);
    // Checked again under the lock: a Close between the first check and
    // here must not miss this job.
    if (state_->closed.load()) return false;
    state_->waiting.push_back(job);
  }
  const bool posted = main_thread_detail::Post(job);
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

}  // namespace kestrava

namespace kestrava::main_thread_detail {

namespace {

// The jobs themselves wait in our own queue, under our own lock, so that
// handing them over does not depend on the system's event queue and its
// locking; each job posts one wake-up, and each wake-up runs the oldest job.
// One job per wake-up keeps a handler that runs a nested event loop from
// stalling the jobs behind it.
struct JobQueue {
  std::mutex mutex;
  std::deque<std::shared_ptr<Job>> jobs;  // guarded by `mutex`
};

JobQueue& TheQueue() {
  static JobQueue queue;
  return queue;
}

}  // namespace

std::mutex& QueueMutex() { return TheQueue().mutex; }

bool Post(std::shared_ptr<Job> job) {
  if (!PrepareDispatcher()) return false;
  JobQueue& queue = TheQueue();
  std::lock_guard lock(queue.mutex);
  queue.jobs.push_back(std::move(job));
  // Asked again under the lock: the dispatcher may be going away.
  if (!PostWakeUp()) {
    queue.jobs.pop_back();
    return false;
  }
  return true;
}

bool RunQueuedJob() {
  std::shared_ptr<Job> next;
  {
    JobQueue& queue = TheQueue();
    std::lock_guard lock(queue.mutex);
    if (queue.jobs.empty()) return false;
    next = std::move(queue.jobs.front());
    queue.jobs.pop_front();
  }
  next->Execute();
  return true;
}

std::deque<std::shared_ptr<Job>> TakeQueuedJobs() {
  std::deque<std::shared_ptr<Job>> taken;
  taken.swap(TheQueue().jobs);
  return taken;
}

void Job::Execute() {
  {
    std::lock_guard lock(mutex_);
    if (state_ != State::Queued) return;
    // `skip` reads only an atomic flag, so asking it under our lock is safe.
    if (skip_ && skip_()) {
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
    LogCaughtFailure("a hand-off to the main thread");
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
  const auto ended = [this] { return state_ == State::Done || state_ == State::Cancelled; };
  while (!changed_.wait_for(lock, std::chrono::milliseconds(50), ended)) {
    // Normally the application object cancels what it leaves behind; this
    // catches a job queued in the last instants of its destruction.
    if (state_ == State::Queued && !DispatcherAlive()) {
      state_ = State::Cancelled;
    }
  }
  return state_ == State::Done;
}

}  // namespace kestrava::main_thread_detail
