// The system's tick and local time on Linux: a monotonic clock and
// localtime_r.
#include <time.h>

#include <chrono>

#include "platform/ClockSystem.h"

namespace kestrava::clock_detail {

std::uint32_t SystemTick() {
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
      std::chrono::steady_clock::now().time_since_epoch());
  // Keep the low 32 bits: the tick wraps like GetTickCount.
  return static_cast<std::uint32_t>(static_cast<std::uint64_t>(ms.count()));
}

LocalDateTime SystemLocalNow() {
  const auto now = std::chrono::system_clock::now();
  const auto sinceEpoch = now.time_since_epoch();
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(sinceEpoch);
  // Milliseconds within the second, also for instants before the epoch.
  auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(sinceEpoch - seconds).count();
  time_t t = static_cast<time_t>(seconds.count());
  if (ms < 0) {
    ms += 1000;
    --t;
  }
  tm parts{};
  if (localtime_r(&t, &parts) == nullptr) return {};
  LocalDateTime out;
  out.year = parts.tm_year + 1900;
  out.month = parts.tm_mon + 1;
  out.day = parts.tm_mday;
  out.hour = parts.tm_hour;
  out.minute = parts.tm_min;
  // A leap second (60) is shown as the last second of the minute.
  out.second = parts.tm_sec > 59 ? 59 : parts.tm_sec;
  out.millisecond = static_cast<int>(ms);
  out.dayOfWeek = parts.tm_wday + 1;
  return out;
}

}  // namespace kestrava::clock_detail
