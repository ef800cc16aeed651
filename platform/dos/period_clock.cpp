#include "platform/dos/period_clock.h"

namespace vballs::dos {

std::uint32_t PeriodClock::idle_periods(std::uint32_t bios_ticks) const {
  std::uint32_t ticks = bios_ticks >= idle_from_bios_ticks_
                            ? bios_ticks - idle_from_bios_ticks_
                            : bios_ticks + kBiosTicksPerDay - idle_from_bios_ticks_;
  return idle_from_periods_ + ticks * kPeriodsPerBiosTick;
}

void PeriodClock::go_idle(std::uint32_t periods, std::uint32_t bios_ticks) {
  idle_from_periods_ = periods;
  idle_from_bios_ticks_ = bios_ticks;
}

}  // namespace vballs::dos
