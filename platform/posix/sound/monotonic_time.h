#pragma once

// The monotonic clock as the speaker's render reads it and sleeps on it: the
// system's in the program, a virtual one where the render's tests move time
// themselves.

#include <cstdint>

namespace vballs::posix {

class MonotonicTime {
 public:
  virtual ~MonotonicTime() = default;
  // Nanoseconds on the monotonic clock.
  virtual std::int64_t now_ns() = 0;
  // Sleeps until the clock reads `due_ns`; a sleep that signals keep
  // interrupting may end a little early.
  virtual void sleep_until(std::int64_t due_ns) = 0;
};

// CLOCK_MONOTONIC; any thread may use it.
MonotonicTime& system_monotonic_time();

}  // namespace vballs::posix
