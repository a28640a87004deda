// Internal to the platform layer: the system's own tick and local time,
// behind the test seams of Clock.h.
//
// Thread: any.
#pragma once

#include <cstdint>

#include "platform/Clock.h"

namespace kestrava::clock_detail {

// Milliseconds, wrapping at 32 bits like GetTickCount.
std::uint32_t SystemTick();
// The local date and time now.
LocalDateTime SystemLocalNow();

}  // namespace kestrava::clock_detail
