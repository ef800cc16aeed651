#include "platform/posix/timeline_clock.h"

#include <algorithm>
#include <cmath>

#include "platform/posix/speaker_timeline.h"

namespace vballs::posix {

namespace {

constexpr std::int64_t kPitHz = 1193180;

std::uint64_t ticks_after(std::int64_t elapsed_ns) {
  if (elapsed_ns <= 0) return 0;
  return static_cast<std::uint64_t>(static_cast<unsigned __int128>(elapsed_ns) * kPitHz /
                                    1000000000u);
}

}  // namespace

void TimelineClock::start(std::int64_t now_ns) {
  on_device_ = false;
  last_ticks_ = 0;
  monotonic_origin_ns_ = now_ns;
  monotonic_origin_ticks_ = 0;
}

std::uint64_t TimelineClock::raw_ticks(std::int64_t now_ns, double device_frame) const {
  if (!on_device_) return monotonic_origin_ticks_ + ticks_after(now_ns - monotonic_origin_ns_);
  double units = static_cast<double>(origin_units_) +
                 (device_frame - clock_origin_frame_) * static_cast<double>(kUnitsPerSample);
  double ticks = std::floor(units / kUnitsPerTick);
  return ticks <= 0 ? 0 : static_cast<std::uint64_t>(ticks);
}

std::uint64_t TimelineClock::ticks(std::int64_t now_ns, double device_frame) {
  last_ticks_ = std::max(last_ticks_, raw_ticks(now_ns, device_frame));
  return last_ticks_;
}

void TimelineClock::to_device(std::int64_t now_ns, double device_frame, std::int64_t delay_frames) {
  const std::uint64_t now = ticks(now_ns, device_frame);
  const std::uint64_t origin_ticks = now / kTicksPerPeriod * kTicksPerPeriod;
  origin_units_ = static_cast<std::int64_t>(origin_ticks) * kUnitsPerTick;
  // The clock's frame at the origin, so that the clock reads `now` at once.
  clock_origin_frame_ = device_frame - static_cast<double>(now - origin_ticks) * kUnitsPerTick /
                                           static_cast<double>(kUnitsPerSample);
  render_origin_frame_ =
      std::llround(clock_origin_frame_) + std::max<std::int64_t>(delay_frames, 0);
  on_device_ = true;
}

void TimelineClock::to_monotonic(std::int64_t now_ns, double device_frame) {
  const std::uint64_t now = ticks(now_ns, device_frame);
  monotonic_origin_ns_ = now_ns;
  monotonic_origin_ticks_ = now;
  on_device_ = false;
}

std::int64_t TimelineClock::units_of_frame(std::int64_t frame) const {
  return origin_units_ + (frame - render_origin_frame_) * kUnitsPerSample;
}

std::int64_t TimelineClock::render_delay_frames() const {
  return render_origin_frame_ - std::llround(clock_origin_frame_);
}

void TimelineClock::end_render_delay() { render_origin_frame_ = std::llround(clock_origin_frame_); }

}  // namespace vballs::posix
