// The millisecond tick, local date and time, and the process-wide generator.
#include "platform/Clock.h"

#include <atomic>
#include <chrono>
#include <mutex>
#include <random>

#include "platform/ClockSystem.h"

namespace kestrava {

namespace {

// Each source is either the test's replacement or empty for the real one.
// The flags let the real sources run without taking the lock; a replacement
// is copied under the lock and called outside it.
std::atomic<bool> gTickReplaced{false};
std::atomic<bool> gLocalTimeReplaced{false};
std::mutex gSourceMutex;
std::function<std::uint32_t()> gTickSource;
std::function<LocalDateTime()> gLocalTimeSource;
std::function<std::uint32_t(std::uint32_t)> gRandomSource;

std::mt19937& Generator() {
  // Seeded once, from the clock, on first use.
  static std::mt19937 generator = [] {
    const auto wall = std::chrono::system_clock::now().time_since_epoch().count();
    const auto mono = std::chrono::steady_clock::now().time_since_epoch().count();
    std::seed_seq seed{static_cast<std::uint32_t>(wall), static_cast<std::uint32_t>(wall >> 32),
                       static_cast<std::uint32_t>(mono), static_cast<std::uint32_t>(mono >> 32)};
    return std::mt19937(seed);
  }();
  return generator;
}

template <typename Fn>
Fn Copy(const Fn& source) {
  std::lock_guard lock(gSourceMutex);
  return source;
}

}  // namespace

std::uint32_t TickCount() {
  if (gTickReplaced.load(std::memory_order_acquire)) {
    if (auto source = Copy(gTickSource)) return source();
  }
  return clock_detail::SystemTick();
}

LocalDateTime LocalNow() {
  if (gLocalTimeReplaced.load(std::memory_order_acquire)) {
    if (auto source = Copy(gLocalTimeSource)) return source();
  }
  return clock_detail::SystemLocalNow();
}

std::uint32_t RandomBelow(std::uint32_t n) {
  if (n == 0) return 0;
  if (auto source = Copy(gRandomSource)) return source(n) % n;
  std::lock_guard lock(gSourceMutex);
  return std::uniform_int_distribution<std::uint32_t>(0, n - 1)(Generator());
}

std::uint16_t RandomWord() { return static_cast<std::uint16_t>(RandomBelow(0x10000)); }

void SetTickSourceForTesting(std::function<std::uint32_t()> source) {
  std::lock_guard lock(gSourceMutex);
  gTickReplaced.store(static_cast<bool>(source), std::memory_order_release);
  gTickSource = std::move(source);
}

void SetLocalTimeSourceForTesting(std::function<LocalDateTime()> source) {
  std::lock_guard lock(gSourceMutex);
  gLocalTimeReplaced.store(static_cast<bool>(source), std::memory_order_release);
  gLocalTimeSource = std::move(source);
}

void SetRandomSourceForTesting(std::function<std::uint32_t(std::uint32_t n)> source) {
  std::lock_guard lock(gSourceMutex);
  gRandomSource = std::move(source);
}

}  // namespace kestrava
