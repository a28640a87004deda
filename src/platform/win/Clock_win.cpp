// The system's tick and local time on Windows: GetTickCount and
// GetLocalTime.
#include <windows.h>

#include "platform/ClockSystem.h"

namespace kestrava::clock_detail {

std::uint32_t SystemTick() { return static_cast<std::uint32_t>(::GetTickCount()); }

LocalDateTime SystemLocalNow() {
  SYSTEMTIME st{};
  ::GetLocalTime(&st);
  LocalDateTime out;
  out.year = st.wYear;
  out.month = st.wMonth;
  out.day = st.wDay;
  out.hour = st.wHour;
  out.minute = st.wMinute;
  out.second = st.wSecond > 59 ? 59 : st.wSecond;
  out.millisecond = st.wMilliseconds;
  out.dayOfWeek = st.wDayOfWeek + 1;  // SYSTEMTIME counts from Sunday = 0
  return out;
}

}  // namespace kestrava::clock_detail
