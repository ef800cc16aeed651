/*
 * Reads and sleeps on CLOCK_MONOTONIC, in nanoseconds, through one shared object that holds no
 * state.
 */
#include "platform/posix/sound/monotonic_time.h"

#include <time.h>

#include <cerrno>

namespace vballs::posix {

namespace {

constexpr std::int64_t kNsPerSecond = 1000000000;
// A sleep that signals keep interrupting gives up after this many tries.
constexpr int kSleepTries = 8;

class SystemMonotonicTime final : public MonotonicTime {
 public:
  std::int64_t now_ns() override {
    timespec ts{};
    ::clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<std::int64_t>(ts.tv_sec) * kNsPerSecond + ts.tv_nsec;
  }

  void sleep_until(std::int64_t due_ns) override {
    // A due_ns of 2500000000 splits into 2 s and 500000000 ns.
    const timespec due{static_cast<time_t>(due_ns / kNsPerSecond),
                       static_cast<long>(due_ns % kNsPerSecond)};
    for (int tries = 0; tries < kSleepTries; ++tries) {
      // The deadline is absolute, so a retry after a signal sleeps only the time left; any result
      // but EINTR ends the wait.
      if (::clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &due, nullptr) != EINTR) return;
    }
  }
};

}  // namespace

MonotonicTime& system_monotonic_time() {
  static SystemMonotonicTime time;
  return time;
}

}  // namespace vballs::posix
