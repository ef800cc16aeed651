#pragma once

// The PIT's clock, in which every platform counts time: its input rate, the
// timer period of the speaker's timeline (the timer's divisor while tones
// play) and the system clock tick (its normal divisor). Both are powers of
// two, so that the DOS build shifts where a 64-bit division would be needed.

#include <cstdint>

namespace vballs::platform {

// PIT input ticks a second.
inline constexpr std::uint32_t kPitHz = 1193180;
// A timer period is 2048 ticks: period k begins at tick k << kPeriodShift.
inline constexpr std::uint32_t kPeriodShift = 11;
inline constexpr std::uint32_t kTicksPerPeriod = std::uint32_t{1} << kPeriodShift;
// The BIOS's system clock ticks every 65536 PIT ticks, 18.2 times a second.
inline constexpr std::uint32_t kTicksPerClockTick = 65536;
static_assert(kTicksPerClockTick % kTicksPerPeriod == 0);

}  // namespace vballs::platform
