#pragma once

// The PC's time units the limits are made of.

#include "platform/pit_clock.h"

namespace vballs::bench {

inline constexpr double kPitHz = platform::kPitHz;
// The timer period in which tones play, and the system clock tick.
inline constexpr double kTimerPeriodMs = platform::kTicksPerPeriod * 1000.0 / kPitHz;   // 1.716 ms
inline constexpr double kClockTickMs = platform::kTicksPerClockTick * 1000.0 / kPitHz;  // 54.925 ms

}  // namespace vballs::bench
