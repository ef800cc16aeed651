#include "bench/speaker_machine.h"

#include <poll.h>
#include <time.h>

#include <cstdlib>

namespace vballs::bench {

std::int64_t monotonic_ns() {
  timespec ts{};
  ::clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<std::int64_t>(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

std::int64_t monotonic_ns_at_tick(const Request& near, std::uint64_t tick) {
  const double ticks = static_cast<double>(tick) - static_cast<double>(near.at_ticks);
  return near.at_ns + static_cast<std::int64_t>(ticks * 1e9 / platform::kPitHz);
}

void SpeakerMachine::wait(std::uint64_t deadline_ticks, platform::Wake) {
  for (;;) {
    std::uint64_t now = now_ticks();
    if (now >= deadline_ticks) return;
    std::int64_t ns = static_cast<std::int64_t>(
        static_cast<unsigned __int128>(deadline_ticks - now) * 1000000000u / platform::kPitHz);
    timespec timeout{static_cast<time_t>(ns / 1000000000), static_cast<long>(ns % 1000000000)};
    ::ppoll(nullptr, 0, &timeout, nullptr);
  }
}

void SpeakerMachine::exit(int) { std::abort(); }

}  // namespace vballs::bench
