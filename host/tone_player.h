#pragma once

// The tone player: the tone operation's length and wait rules, the queue of
// two waiting tones and the sounding tone, in timer periods (of
// platform::kTicksPerPeriod PIT ticks), on the platform speaker's timeline.

#include <cstdint>

#include "platform/platform.h"
#include "platform/tone_queue.h"

namespace vballs::host {

class Run;

class TonePlayer {
 public:
  TonePlayer(platform::Platform& platform, Run& run);

  // The tone operation: frequency in Hz, duration in system clock ticks.
  // Raises "Illegal function call" for the bad arguments; duration 0 stops
  // all sound; waits (with the Ctrl+Break test) while two tones wait and the
  // sounding tone has more than one period left.
  void tone(std::int16_t frequency_hz, float duration_ticks);
  // Cuts the sounding tone, drops the waiting ones, silences the speaker.
  void stop_all();
  // True when no tone sounds or waits.
  bool idle();
  // The console bell: waits (with the Ctrl+Break test) until the player is
  // idle, then sounds a short beep on the speaker.
  void bell();
  // Around a command: release the queue and the speaker; take them again
  // ("Out of memory" when that fails).
  void release();
  void reserve();

 private:
  // The timer period that the platform clock is in now.
  std::uint64_t current_period();
  // Brings the queue to the current period: the timer interrupts that have
  // happened since the last look, as the interrupt-driven player had them.
  void catch_up();
  // Queues a tone after the tones already scheduled, or, on an idle player,
  // at its first timer interrupt: the next period boundary.
  void schedule(platform::QueuedTone tone);

  platform::Platform& platform_;
  Run& run_;
  platform::ToneQueue queue_;
  std::uint64_t last_interrupt_period_ = 0;  // the period the queue is brought to
};

}  // namespace vballs::host
