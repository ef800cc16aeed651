#pragma once

// The clock of the DOS platform, counted in timer periods of 2048 PIT ticks.
// While tones sound, the timer interrupt comes once a period and counts it.
// While the player is idle the timer runs at its normal rate, 32 periods a
// BIOS tick, and the clock follows the BIOS tick count at 0040:006C, which
// goes back to 0 at midnight. The clock never goes back, and the interrupts
// it counts are the ones the tone queue steps on.

#include <cstdint>

namespace vballs::dos {

inline constexpr std::uint32_t kPeriodsPerBiosTick = 32;
// The BIOS tick count of one day, after which it starts again at 0.
inline constexpr std::uint32_t kBiosTicksPerDay = 0x1800B0;

class PeriodClock {
 public:
  // The clock while the timer runs at its normal rate: `bios_ticks` is the
  // BIOS tick count now.
  std::uint32_t idle_periods(std::uint32_t bios_ticks) const;
  // The fast interrupts end at `periods`; `bios_ticks` is the count that
  // stands for that moment.
  void go_idle(std::uint32_t periods, std::uint32_t bios_ticks);

 private:
  std::uint32_t idle_from_periods_ = 0;
  std::uint32_t idle_from_bios_ticks_ = 0;
};

}  // namespace vballs::dos
