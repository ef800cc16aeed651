#pragma once

// The clock of the DOS platform, counted in timer periods of 2048 PIT ticks
// (platform/pit_clock.h).
// While tones sound, the timer interrupt comes once a period and counts it.
// While the player is idle the timer runs at its normal rate, 32 periods a
// BIOS tick, and the clock follows the BIOS tick count at 0040:006C, which
// goes back to 0 at midnight. The clock never goes back, and the interrupts
// it counts are the ones the tone queue steps on.

#include <cstdint>

#include "platform/pit_clock.h"

namespace vballs::dos {

inline constexpr std::uint32_t kPeriodsPerBiosTick =
    platform::kTicksPerClockTick >> platform::kPeriodShift;  // 32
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

namespace vballs::dos {

// The BIOS's share of the fast timer interrupts. The BIOS's handler keeps
// the time of day by counting one tick every 65536 PIT counts; at the fast
// rate an interrupt comes every 2048. The share counts PIT time from the
// BIOS's last tick before the fast timer started, the part of a tick that
// had gone by then included, and passes on the fast interrupt nearest each
// tick that falls due: the BIOS's ticks keep their times within half a
// fast period, and the timer goes back to its normal rate at such an
// interrupt, so that no part of a tick is lost at either end.
class BiosTickShare {
 public:
  // Signed: the share runs up to half a fast period below the tick.
  static constexpr std::int32_t kTickCounts = platform::kTicksPerClockTick;
  static constexpr std::int32_t kFastCounts = platform::kTicksPerPeriod;

  // The fast timer starts `elapsed` PIT counts after the BIOS's last tick.
  // `tick_waiting`: the next tick has come already and waits at the
  // interrupt controller, so the first interrupt the fast handler gets is
  // that tick.
  void start(std::uint32_t elapsed, bool tick_waiting);
  // One interrupt of the fast handler: whether it goes on to the BIOS.
  bool pass_on();
  // The fast timer stops between interrupts: whether the BIOS's tick is
  // nearer now than a tick ahead, so that it is counted now.
  bool tick_nearer_now() const { return since_tick_ + kFastCounts / 2 >= kTickCounts / 2; }

 private:
  std::int32_t since_tick_ = 0;  // PIT counts from the BIOS's last tick
};

// PIT counts since channel 0's output last rose (the timer interrupt), from
// its read-back status byte and its count: in mode 3 the count runs down by
// two in each half of the wave, the output high in the first; in mode 2 it
// runs down by one. A count of 0 stands for 65536.
std::uint32_t counts_since_interrupt(std::uint8_t status, std::uint16_t count);

}  // namespace vballs::dos
