#pragma once

// The clock of the speaker's timeline in PIT ticks: the monotonic clock, with
// absolute origins so that nothing drifts across a run, until a sound
// device's clock can be trusted; then the device's sample clock, so that
// what the player waits for keeps pace with what it hears. The switches
// keep the clock continuous, and it never goes back.

#include <cstdint>

namespace vballs::posix {

class TimelineClock {
 public:
  // On the monotonic clock, at `first_tick` at `now_ns`.
  void start(std::int64_t now_ns, std::uint64_t first_tick = 0);
  bool on_device() const { return on_device_; }

  // The clock at monotonic time `now_ns`. On the device it is read from
  // `device_frame`, the frame the device's clock stands at then.
  std::uint64_t ticks(std::int64_t now_ns, double device_frame);
  // From now on the clock reads at least `ticks`: it stands still until its
  // source catches up.
  void hold_at_least(std::uint64_t ticks);
  // From now on the clock reads at least `ticks` and runs on from there: its
  // origin moves forward, so that it stays that much ahead of its source.
  // True when it moved.
  bool run_from_at_least(std::uint64_t ticks, std::int64_t now_ns, double device_frame);

  // Onto the device's clock, continuously, at `now_ns` where the device
  // stands at `device_frame`.
  void to_device(std::int64_t now_ns, double device_frame);
  // Back onto the monotonic clock, continuously; `device_frame` is where
  // the device's clock stood at `now_ns`.
  void to_monotonic(std::int64_t now_ns, double device_frame);

 private:
  std::uint64_t raw_ticks(std::int64_t now_ns, double device_frame) const;

  bool on_device_ = false;
  std::uint64_t last_ticks_ = 0;
  // Monotonic: the tick at the origin's time.
  std::int64_t monotonic_origin_ns_ = 0;
  std::uint64_t monotonic_origin_ticks_ = 0;
  // Device: the tick at the origin, and the device's frame there.
  std::uint64_t device_origin_ticks_ = 0;
  double device_origin_frame_ = 0;
};

}  // namespace vballs::posix
