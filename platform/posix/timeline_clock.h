#pragma once

// The clock of the speaker's timeline in PIT ticks: the monotonic clock, with
// absolute origins so that nothing drifts across a run, until a sound device
// plays; then the device's sample clock, so that what the player waits for
// is what it hears. The switches keep the clock continuous, and it never
// goes back.
//
// On the device, the timeline is laid onto the device's frames from an
// origin on a period boundary: frame f plays the timeline at
// origin + (f - render origin) samples, so period boundaries fall on the
// exact sample k x 2048 x 48000 / 1193180 from there. The render may run
// behind the clock by a catch-up delay (see to_device).

#include <cstdint>

namespace vballs::posix {

class TimelineClock {
 public:
  // On the monotonic clock, at tick 0 at `now_ns`.
  void start(std::int64_t now_ns);
  bool on_device() const { return on_device_; }

  // The clock at monotonic time `now_ns`. On the device it is read from
  // `device_frame`, the frame the device's clock stands at, with its lead.
  std::uint64_t ticks(std::int64_t now_ns, double device_frame);

  // Onto the device's clock, continuously, at `now_ns` where the device
  // stands at `device_frame`. The render plays the timeline `delay_frames`
  // frames later than the clock says, so that tones that began on the
  // monotonic clock while the device opened are still heard from their start.
  void to_device(std::int64_t now_ns, double device_frame, std::int64_t delay_frames);
  // Back onto the monotonic clock, continuously.
  void to_monotonic(std::int64_t now_ns, double device_frame);

  // The timeline position (in kUnitsPerTick units) that frame `frame` plays.
  std::int64_t units_of_frame(std::int64_t frame) const;
  std::int64_t render_delay_frames() const;
  // Ends the catch-up delay: the render moves up to the clock. Only while
  // nothing is to be rendered, since the frames skip part of the timeline.
  void end_render_delay();

 private:
  std::uint64_t raw_ticks(std::int64_t now_ns, double device_frame) const;

  bool on_device_ = false;
  std::uint64_t last_ticks_ = 0;
  // Monotonic: the tick at the origin's time.
  std::int64_t monotonic_origin_ns_ = 0;
  std::uint64_t monotonic_origin_ticks_ = 0;
  // Device: the period boundary at the origin, the clock's frame there, and
  // the render's frame there (later by the catch-up delay).
  std::int64_t origin_units_ = 0;
  double clock_origin_frame_ = 0;
  std::int64_t render_origin_frame_ = 0;
};

}  // namespace vballs::posix
