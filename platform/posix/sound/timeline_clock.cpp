#include "platform/posix/sound/timeline_clock.h"

#include <algorithm>
#include <cmath>

#include "platform/pit_clock.h"
#include "platform/posix/sound/speaker_timeline.h"

namespace vballs::posix {

namespace {

std::uint64_t ticks_after(std::int64_t elapsed_ns) {
  if (elapsed_ns <= 0) return 0;
  return static_cast<std::uint64_t>(static_cast<unsigned __int128>(elapsed_ns) * platform::kPitHz /
                                    1000000000u);
}

}  // namespace

void TimelineClock::start(std::int64_t now_ns, std::uint64_t first_tick) {
  on_device_ = false;
  last_ticks_ = first_tick;
  monotonic_origin_ns_ = now_ns;
  monotonic_origin_ticks_ = first_tick;
}

std::uint64_t TimelineClock::raw_ticks(std::int64_t now_ns, double device_frame) const {
  if (!on_device_) return monotonic_origin_ticks_ + ticks_after(now_ns - monotonic_origin_ns_);
  // A sample is kUnitsPerSample / kUnitsPerTick ticks: 1193180 / 48000.
  const double ticks =
      (device_frame - device_origin_frame_) * static_cast<double>(kUnitsPerSample) / kUnitsPerTick;
  if (ticks <= 0) return device_origin_ticks_;
  return device_origin_ticks_ + static_cast<std::uint64_t>(std::floor(ticks));
}

std::uint64_t TimelineClock::ticks(std::int64_t now_ns, double device_frame) {
  last_ticks_ = std::max(last_ticks_, raw_ticks(now_ns, device_frame));
  return last_ticks_;
}

void TimelineClock::hold_at_least(std::uint64_t ticks) {
  last_ticks_ = std::max(last_ticks_, ticks);
}

bool TimelineClock::run_from_at_least(std::uint64_t ticks, std::int64_t now_ns,
                                      double device_frame) {
  const std::uint64_t raw = raw_ticks(now_ns, device_frame);
  if (raw >= ticks) return false;
  if (on_device_) {
    device_origin_ticks_ += ticks - raw;
  } else {
    monotonic_origin_ticks_ += ticks - raw;
  }
  last_ticks_ = std::max(last_ticks_, ticks);
  return true;
}

void TimelineClock::to_device(std::int64_t now_ns, double device_frame) {
  device_origin_ticks_ = ticks(now_ns, device_frame);
  device_origin_frame_ = device_frame;
  on_device_ = true;
}

void TimelineClock::to_monotonic(std::int64_t now_ns, double device_frame) {
  monotonic_origin_ticks_ = ticks(now_ns, device_frame);
  monotonic_origin_ns_ = now_ns;
  on_device_ = false;
}

}  // namespace vballs::posix
