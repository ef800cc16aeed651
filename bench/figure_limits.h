#pragma once

// The PC's time units the limits are made of.

namespace vballs::bench {

inline constexpr double kPitHz = 1193180.0;
// The timer period in which tones play, and the system clock tick.
inline constexpr double kTimerPeriodMs = 2048 * 1000.0 / kPitHz;  // 1.716 ms
inline constexpr double kClockTickMs = 65536 * 1000.0 / kPitHz;   // 54.925 ms

}  // namespace vballs::bench
