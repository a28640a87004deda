// Time and randomness: the millisecond tick, local date and time, and the
// process-wide pseudo-random generator. Each has a seam for tests.
//
// Thread: TickCount and LocalNow from any thread; Random* on the main thread.
#pragma once

#include <cstdint>
#include <functional>

namespace kestrava {

// Milliseconds from a monotonic clock as an unsigned 32-bit value; wraps
// after about 49.7 days like GetTickCount. Compare with unsigned subtraction.
std::uint32_t TickCount();

struct LocalDateTime {
  int year = 0;    // e.g. 2026
  int month = 0;   // 1..12
  int day = 0;     // 1..31
  int hour = 0;    // 0..23
  int minute = 0;  // 0..59
  int second = 0;  // 0..59
  int millisecond = 0;
  int dayOfWeek = 0;  // 1 = Sunday .. 7 = Saturday
};
LocalDateTime LocalNow();

// The process-wide generator, seeded from the clock on first use.
// RandomBelow(n) gives 0..n-1 (0 when n is 0); RandomWord gives 0..65535.
std::uint32_t RandomBelow(std::uint32_t n);
std::uint16_t RandomWord();

// Test seams: replace the tick source, the local time or the generator;
// pass an empty function to restore the real one.
void SetTickSourceForTesting(std::function<std::uint32_t()> source);
void SetLocalTimeSourceForTesting(std::function<LocalDateTime()> source);
void SetRandomSourceForTesting(std::function<std::uint32_t(std::uint32_t n)> source);

}  // namespace kestrava
