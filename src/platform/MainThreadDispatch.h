// Internal to the platform layer: the queue of hand-offs to the main thread.
//
// A hand-off is a Job queued for a dispatcher object that lives on the main
// thread, with a wake-up event posted to it. The main thread runs the job
// when it delivers the event; when the application object goes away first,
// the job is cancelled so a waiting worker is released.
//
// Thread: Post from any thread; Job::Wait on the worker; the rest on the
// main thread.
#pragma once

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>

namespace kestrava::main_thread_detail {

class Job {
 public:
  enum class State { Queued, Running, Done, Cancelled };

  explicit Job(std::function<void()> fn) : fn_(std::move(fn)) {}

  // On the main thread: runs the function unless the job was cancelled or
  // `skip` says so. Failures thrown by the function are caught here.
  void Execute(const std::function<bool()>& skip);
  // Releases a waiting worker with "not run" unless the job already ended.
  void Cancel();
  // On the worker: blocks until the job is done or cancelled; true when done.
  bool Wait();

 private:
  std::function<void()> fn_;
  std::mutex mutex_;
  std::condition_variable changed_;
  State state_ = State::Queued;
};

// True while the dispatcher that runs posted jobs can still exist (the
// application object, or the attached host thread's window). A job still
// queued when it is gone is cancelled by its waiting worker.
bool DispatcherAlive();

// Posts `job` to the main thread. `skip`, when set, is asked on the main
// thread right before the job would run. Returns false when there is no main
// thread to post to (no application object, or it is shutting down).
bool Post(std::shared_ptr<Job> job, std::function<bool()> skip = {});

// On the main thread: runs the oldest queued job now. False when the queue
// was empty. (Its wake-up, delivered later, then finds nothing to run.)
bool RunQueuedJob();

}  // namespace kestrava::main_thread_detail
