#pragma once

// The tone player's machine: the PC speaker on PIT channel 2, and PIT
// channel 0 at 32 times its normal rate with the timer interrupt (int 8) in
// front of the system's while tones sound. Each interrupt is one step of the
// player's tone queue; the one nearest each of the BIOS's ticks goes on to
// the system's handler, counted from the BIOS's last tick before the start
// (see BiosTickShare), so that the time of day keeps its rate and its
// phase. When the queue runs dry the interrupt puts the speaker off; the
// timer goes back to its normal rate and the system's handler back in force
// at the interrupt that is the BIOS's next tick, at most a tick later, so
// that the time of day loses nothing.
//
// The same interrupts are the platform's clock, in timer periods (see
// period_clock.h).

#include <cstdint>

namespace vballs::dos {

// Starts the clock from the BIOS tick count.
void open_speaker_timer();
// The clock now, in timer periods.
std::uint32_t timer_periods();
// Queues a tone of `periods` periods with PIT divisor `divisor` (0: a
// silent pause) after the ones queued, starting the player when it is idle:
// the tone then begins at the next interrupt.
void queue_tone(std::uint16_t divisor, std::uint16_t periods);
// Stops the player at once: the speaker off, nothing queued, the timer at
// its normal rate with the system's handler; the BIOS's tick due in the
// meantime counted when it is nearer than the next.
void stop_speaker_timer();
bool speaker_timer_running();

}  // namespace vballs::dos
