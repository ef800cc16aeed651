#pragma once

// Waiting on the speaker device's own clock, and for it to play, for the
// tests that drive the device directly.

#include <chrono>
#include <cstdint>
#include <thread>

#include "platform/posix/sound/speaker_device.h"

namespace vballs::audio {

// Waits until the device's clock reaches `ticks`, looking often enough to
// act inside a timer period; false when it has not in five seconds (it runs
// at 1193180 ticks a second).
inline bool wait_for_tick(posix::SpeakerDevice& device, std::uint64_t ticks) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (device.now_ticks() < ticks) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  return true;
}

// Waits until the device plays: it opens in the background, which on a busy
// machine can take seconds. False when it has not in twenty.
inline bool wait_until_playing(posix::SpeakerDevice& device) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!device.playing()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

}  // namespace vballs::audio
