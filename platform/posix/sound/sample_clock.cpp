#include "platform/posix/sound/sample_clock.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "platform/posix/sound/speaker_timeline.h"

namespace vballs::posix {

void SampleClock::reset() {
  blocks_ = 0;
  steady_blocks_ = 0;
  locked_ = false;
}

bool SampleClock::on_block(std::int64_t first_frame, std::int32_t frames, std::int64_t now_ns) {
  const double t = static_cast<double>(now_ns);
  const double nominal_ns = frames * 1e9 / kSampleRateHz;
  const bool continues = blocks_ > 0 && frames == frames_ && first_frame == block_frame_ + frames_;
  const double error = t - next_start_ns_;
  ++blocks_;
  // Before the lock, half a block off starts the loop again (start-up
  // buffering sends the first blocks in a burst); once locked, only a
  // device that lost four blocks does.
  const double lost_ns = locked_ ? 4 * nominal_ns : nominal_ns / 2;
  if (!continues || std::fabs(error) > lost_ns) {
    frames_ = frames;
    block_frame_ = first_frame;
    block_start_ns_ = t;
    period_ns_ = nominal_ns;
    next_start_ns_ = t + nominal_ns;
    const double omega = 2 * std::numbers::pi * kBandwidthHz * nominal_ns * 1e-9;
    b_ = std::numbers::sqrt2 * omega;
    c_ = omega * omega;
    steady_blocks_ = 0;
    locked_ = false;
    return true;
  }
  // A callback held up (or its catching up) is not the device's clock
  // moving: once locked, one block moves the loop by half a block's worth at
  // most.
  const double e = locked_ ? std::clamp(error, -nominal_ns / 2, nominal_ns / 2) : error;
  block_frame_ = first_frame;
  block_start_ns_ = next_start_ns_;
  next_start_ns_ += b_ * e + period_ns_;
  period_ns_ += c_ * e;
  if (!locked_) {
    // Trusted once the blocks come close to where the loop expects them.
    steady_blocks_ = std::fabs(error) < nominal_ns / 8 ? steady_blocks_ + 1 : 0;
    locked_ = steady_blocks_ >= kLockBlocks;
  }
  return false;
}

double SampleClock::frame_at(std::int64_t now_ns) const {
  if (blocks_ == 0) return 0;
  const double span_ns = next_start_ns_ - block_start_ns_;
  return static_cast<double>(block_frame_) +
         frames_ * (static_cast<double>(now_ns) - block_start_ns_) / span_ns;
}

double SampleClock::rate_hz() const { return period_ns_ > 0 ? frames_ * 1e9 / period_ns_ : 0; }

}  // namespace vballs::posix
