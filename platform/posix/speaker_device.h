#pragma once

// The PC speaker on the sound card through SDL2 audio, and the clock of the
// speaker's timeline: the device's own sample clock while it plays, the
// monotonic clock when no device opens.

#include <cstdint>

namespace vballs::posix {

class SpeakerDevice {
 public:
  // Starts opening the device without delaying the caller.
  void open();
  void close();
  // The timeline clock in PIT ticks.
  std::uint64_t now_ticks();
  void sound(std::uint64_t start_period, std::uint16_t divisor, std::uint32_t periods);
  void silence_from(std::uint64_t period);
  void release();
  bool acquire();
};

SpeakerDevice& speaker_device();

}  // namespace vballs::posix
