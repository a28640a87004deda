// Internal to the platform layer: the queue of hand-offs to the main thread.
//
// A hand-off is a Job in one queue shared by both systems (MainThreadCommon.cpp),
// with one wake-up posted to the main thread's dispatcher per job: on Linux an
// object that lives on the Qt application object's thread, on Windows the
// hidden message-only window of the attached host thread. The dispatcher runs
// the oldest job for each wake-up it receives; when it goes away first, the
// jobs still queued are cancelled so their waiting workers are released.
//
// Thread: Post from any thread; Job::Wait on the worker; RunQueuedJob and
// the dispatcher's own functions on the main thread.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>

namespace kestrava::main_thread_detail {

class Job {
 public:
  enum class State { Queued, Running, Done, Cancelled };

  // `skip`, when set, is asked on the main thread right before the job would
  // run; it must only read an atomic flag.
  explicit Job(std::function<void()> fn, std::function<bool()> skip = {})
      : fn_(std::move(fn)), skip_(std::move(skip)) {}

  // On the main thread: runs the function unless the job was cancelled or
  // `skip` says so. Failures thrown by the function are caught here.
  void Execute();
  // Releases a waiting worker with "not run" unless the job already ended.
  void Cancel();
  // On the worker: blocks until the job is done or cancelled; true when done.
  bool Wait();

 private:
  std::function<void()> fn_;
  std::function<bool()> skip_;
  std::mutex mutex_;
  std::condition_variable changed_;
  State state_ = State::Queued;
};

// --- The queue (the same on every system) ---------------------------------------

// The lock of the queue. Each system's dispatcher keeps its own handle under
// it too, so that posting a wake-up to the dispatcher and taking the
// dispatcher away exclude each other.
std::mutex& QueueMutex();

// Queues `job` and posts its wake-up. Returns false when there is no main
// thread to post to (no application object or attached thread, or it is
// going away).
bool Post(std::shared_ptr<Job> job);

// On the main thread: runs the oldest queued job now. False when the queue
// was empty (a wake-up whose job already ran finds nothing to do).
bool RunQueuedJob();

// Under QueueMutex(), when the dispatcher goes away: empties the queue and
// returns its jobs, which the caller cancels once the lock is released.
std::deque<std::shared_ptr<Job>> TakeQueuedJobs();

// --- The dispatcher (one per system) ---------------------------------------------

// True while the dispatcher that runs posted jobs can still exist (the
// application object, or the attached host thread's window). A job still
// queued when it is gone is cancelled by its waiting worker.
bool DispatcherAlive();

// Before a post, without the queue's lock: creates the dispatcher where it
// is made on first use. False when there is no main thread to post to.
bool PrepareDispatcher();

// Under QueueMutex(): posts one wake-up to the dispatcher. False when there
// is no dispatcher (any more) or the system refused the post.
bool PostWakeUp();

}  // namespace kestrava::main_thread_detail
