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

namespace vballs::dos {

void BiosTickShare::start(std::uint32_t elapsed, bool tick_waiting) {
  since_tick_ = static_cast<std::int32_t>(elapsed % kTickCounts);
  // The waiting tick reaches the fast handler as though it were a period.
  if (tick_waiting) since_tick_ += kTickCounts - kFastCounts;
}

bool BiosTickShare::pass_on() {
  since_tick_ += kFastCounts;
  if (since_tick_ + kFastCounts / 2 < kTickCounts) return false;
  since_tick_ -= kTickCounts;
  return true;
}

std::uint32_t counts_since_interrupt(std::uint8_t status, std::uint16_t count) {
  constexpr std::uint8_t kOutputHigh = 0x80;
  const std::uint32_t reload = platform::kTicksPerClockTick;  // the normal divisor
  const std::uint32_t value = count == 0 ? reload : count;
  switch ((status >> 1) & 0x03) {
    case 0x03:  // mode 3, square wave (also 7)
      return ((status & kOutputHigh) != 0 ? 0 : reload / 2) + (reload - value) / 2;
    case 0x02:  // mode 2, rate generator (also 6)
      return reload - value;
    default:
      return 0;
  }
}

}  // namespace vballs::dos
