#include "platform/posix/speaker_device.h"

#include <time.h>

namespace vballs::posix {

// Stub, to be replaced by the SDL2 speaker.
void SpeakerDevice::open() {}
void SpeakerDevice::close() {}
std::uint64_t SpeakerDevice::now_ticks() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<std::uint64_t>(ts.tv_sec) * 1193180u +
         static_cast<std::uint64_t>(ts.tv_nsec) * 1193180u / 1000000000u;
}
void SpeakerDevice::sound(std::uint64_t, std::uint16_t, std::uint32_t) {}
void SpeakerDevice::silence_from(std::uint64_t) {}
void SpeakerDevice::release() {}
bool SpeakerDevice::acquire() { return true; }

SpeakerDevice& speaker_device() {
  static SpeakerDevice d;
  return d;
}

}  // namespace vballs::posix
