/*
 * Lets the tone player wait on the real speaker's clock. The speaker calls back when that clock
 * moves on, the callback writes a byte to a process-wide pipe, and the wait polls the pipe and
 * then reads the clock again.
 */
#include "bench/speaker_machine.h"

#include <fcntl.h>
#include <poll.h>
#include <time.h>
#include <unistd.h>

#include <cstdlib>

namespace vballs::bench {

namespace {

// Ends a wait when the speaker's clock moves on ahead of its source, as the
// platform's self-pipe does.
int g_clock_moved[2] = {-1, -1};

void clock_moved() {
  const char byte = 'c';
  // A full pipe refuses the byte, which does no harm: the bytes already in it wake the wait.
  [[maybe_unused]] ssize_t n = ::write(g_clock_moved[1], &byte, 1);
}

}  // namespace

SpeakerMachine::SpeakerMachine(posix::SpeakerDevice& speaker) : speaker_(speaker) {
  // The pipe is made once and kept for later machines.
  if (g_clock_moved[0] < 0 && ::pipe2(g_clock_moved, O_NONBLOCK | O_CLOEXEC) != 0) std::abort();
  speaker_.on_clock_moved(&clock_moved);
}

SpeakerMachine::~SpeakerMachine() { speaker_.on_clock_moved(nullptr); }

std::int64_t monotonic_ns() {
  timespec ts{};
  ::clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<std::int64_t>(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

std::int64_t monotonic_ns_at_tick(const Request& near, std::uint64_t tick) {
  // Subtracting as doubles allows a tick before the request, where unsigned subtraction would
  // wrap.
  const double ticks = static_cast<double>(tick) - static_cast<double>(near.at_ticks);
  return near.at_ns + static_cast<std::int64_t>(ticks * 1e9 / platform::kPitHz);
}

void SpeakerMachine::wait(std::uint64_t deadline_ticks, platform::Wake) {
  for (;;) {
    std::uint64_t now = now_ticks();
    if (now >= deadline_ticks) return;
    // The product can exceed 64 bits, hence the 128-bit step.
    std::int64_t ns = static_cast<std::int64_t>(
        static_cast<unsigned __int128>(deadline_ticks - now) * 1000000000u / platform::kPitHz);
    timespec timeout{static_cast<time_t>(ns / 1000000000), static_cast<long>(ns % 1000000000)};
    pollfd moved{g_clock_moved[0], POLLIN, 0};
    if (::ppoll(&moved, 1, &timeout, nullptr) > 0) {
      char bytes[64];
      // Undrained bytes would make every later ppoll return at once.
      while (::read(g_clock_moved[0], bytes, sizeof bytes) > 0) {
      }
    }
  }
}

void SpeakerMachine::exit(int) { std::abort(); }

}  // namespace vballs::bench
