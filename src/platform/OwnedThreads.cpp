// The registry of handed-over threads: one list under one lock; joins happen
// outside the lock.
#include "platform/OwnedThreads.h"

#include <mutex>
#include <utility>
#include <vector>

namespace kestrava {

namespace {

struct Entry {
  std::thread thread;
  ThreadEndedFlag ended;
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

}  // namespace

void HandOverThread(std::thread thread, ThreadEndedFlag ended) {
  if (!ended) ended = NewThreadEndedFlag();
  std::vector<Entry> done;
  Registry& r = TheRegistry();
  {
    std::lock_guard lock(r.mutex);
    done = TakeEnded(r);
    r.entries.push_back({std::move(thread), std::move(ended)});
  }
  JoinAll(done);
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
