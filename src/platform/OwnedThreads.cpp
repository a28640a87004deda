// The registry of handed-over threads: one list under one lock; joins happen
// outside the lock.
#include "platform/OwnedThreads.h"

#include <mutex>
#include <system_error>
#include <utility>
#include <vector>

#include "platform/Diagnostics.h"
#include "platform/LibraryPin.h"

namespace kestrava {

namespace {

// The phases of a leavable thread's flag.
constexpr int kRunning = 0;
constexpr int kEnding = 1;
constexpr int kLeft = 2;

struct Entry {
  std::thread thread;
  ThreadEndedFlag ended;
  ThreadLeaveFlag leave;  // null unless the thread is leavable
};

struct Registry {
  std::mutex mutex;
  std::vector<Entry> entries;
  // Destroyed when the library is unloaded (the list is empty then: the
  // plug-in finished its work first) or when the process exits without
  // unloading it, where threads still listed are left to the exit.
  ~Registry() {
    for (Entry& e : entries) {
      if (e.thread.joinable()) e.thread.detach();
    }
  }
};

Registry& TheRegistry() {
  // A static of the library, so unloading it frees the list too.
  static Registry registry;
  return registry;
}

void JoinAll(std::vector<Entry>& entries) {
  for (Entry& e : entries) {
    if (e.thread.joinable() && e.thread.get_id() != std::this_thread::get_id()) e.thread.join();
  }
}

// Takes the ended entries out of the list (under its lock).
std::vector<Entry> TakeEnded(Registry& r) {
  std::vector<Entry> done;
  for (auto it = r.entries.begin(); it != r.entries.end();) {
    if (it->ended->load(std::memory_order_acquire)) {
      done.push_back(std::move(*it));
      it = r.entries.erase(it);
    } else {
      ++it;
    }
  }
  return done;
}

void HandOver(Entry entry) {
  if (!entry.ended) entry.ended = NewThreadEndedFlag();
  std::vector<Entry> done;
  Registry& r = TheRegistry();
  {
    std::lock_guard lock(r.mutex);
    done = TakeEnded(r);
    r.entries.push_back(std::move(entry));
  }
  JoinAll(done);
}

}  // namespace

void HandOverThread(std::thread thread, ThreadEndedFlag ended) {
  HandOver({std::move(thread), std::move(ended), nullptr});
}

ThreadLeaveFlag NewThreadLeaveFlag() { return std::make_shared<std::atomic<int>>(kRunning); }

void HandOverLeavableThread(std::thread thread, ThreadEndedFlag ended, ThreadLeaveFlag leave) {
  if (!leave) leave = NewThreadLeaveFlag();
  HandOver({std::move(thread), std::move(ended), std::move(leave)});
}

bool ClaimThreadEnd(const ThreadLeaveFlag& leave) {
  int expected = kRunning;
  return leave->compare_exchange_strong(expected, kEnding, std::memory_order_acq_rel);
}

std::size_t LeaveRunningLeavableThreads() {
  std::vector<Entry> left;
  Registry& r = TheRegistry();
  {
    std::lock_guard lock(r.mutex);
    for (auto it = r.entries.begin(); it != r.entries.end();) {
      int expected = kRunning;
      // A thread that claimed its end first is about to end: it is joined.
      if (it->leave &&
          it->leave->compare_exchange_strong(expected, kLeft, std::memory_order_acq_rel)) {
        left.push_back(std::move(*it));
        it = r.entries.erase(it);
      } else {
        ++it;
      }
    }
  }
  if (!left.empty()) KeepLibraryForLeftThreads();
  for (Entry& e : left) {
    if (e.thread.joinable()) e.thread.detach();
  }
  return left.size();
}

bool StartLeavableThread(std::function<void()> work) {
  ThreadEndedFlag ended = NewThreadEndedFlag();
  ThreadLeaveFlag leave = NewThreadLeaveFlag();
  auto run = [work = std::move(work), ended, leave, library = ThreadLibraryHold()]() mutable {
    try {
      work();
    } catch (...) {
      LogCaughtFailure("a leavable thread");
    }
    work = nullptr;
    if (ClaimThreadEnd(leave)) {
      ended->store(true, std::memory_order_release);
      return;
    }
    // Left at unload: nobody joins this thread or reads its flags, and the
    // library may be gone once its hold is dropped.
    ended.reset();
    leave.reset();
    library.EndLeftThread();
  };
  try {
    HandOverLeavableThread(std::thread(std::move(run)), std::move(ended), std::move(leave));
  } catch (const std::system_error&) {
    return false;
  }
  return true;
}

std::size_t JoinEndedHandedOverThreads() {
  std::vector<Entry> done;
  Registry& r = TheRegistry();
  {
    std::lock_guard lock(r.mutex);
    done = TakeEnded(r);
  }
  JoinAll(done);
  return done.size();
}

std::size_t JoinHandedOverThreads() {
  std::size_t joined = 0;
  Registry& r = TheRegistry();
  for (;;) {
    std::vector<Entry> all;
    {
      std::lock_guard lock(r.mutex);
      all.swap(r.entries);
    }
    if (all.empty()) return joined;
    // A thread joined here may hand over another: loop until the list
    // stays empty.
    JoinAll(all);
    joined += all.size();
  }
}

std::size_t HandedOverThreadCount() {
  Registry& r = TheRegistry();
  std::lock_guard lock(r.mutex);
  return r.entries.size();
}

}  // namespace kestrava
