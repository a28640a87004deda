// Waits for the helper threads that earlier tests handed over (drive probes
// that have published their answer but not yet returned, sockets releasing
// themselves) to end and be joined, so that a test counting handed-over
// threads counts only its own.
//
// Thread: the test's main thread.
#pragma once

#include <chrono>
#include <cstddef>
#include <thread>

#include "platform/OwnedThreads.h"

namespace kestrava::testing {

// Joins ended handed-over threads until at most `left` remain or `bound` has
// passed; true when at most `left` remain.
inline bool SettleHandedOverThreads(std::size_t left = 0,
                                    std::chrono::milliseconds bound = std::chrono::seconds(30)) {
  const auto deadline = std::chrono::steady_clock::now() + bound;
  for (;;) {
    JoinEndedHandedOverThreads();
    if (HandedOverThreadCount() <= left) return true;
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

}  // namespace kestrava::testing
