#pragma once

// A sound device's sample clock seen from the monotonic clock: the audio
// callback's times, filtered by a delay-locked loop, give for any moment the
// frame the device stands at, without the callbacks' jitter and steps.

#include <cstdint>

namespace vballs::posix {

class SampleClock {
 public:
  // Forgets the device: the next block starts the loop afresh.
  void reset();
  // The callback asks for `frames` frames starting at `first_frame` (the
  // frames handed over before it) at monotonic time `now_ns`. True when the
  // loop started afresh with this block: the first block, or one that does
  // not continue the device's clock (a stall, a lost device).
  bool on_block(std::int64_t first_frame, std::int32_t frames, std::int64_t now_ns);
  // Enough blocks in a row have come where the loop expected them.
  bool locked() const { return locked_; }
  // The frame position at `now_ns`, between and beyond the blocks.
  double frame_at(std::int64_t now_ns) const;
  // Frames per second as the loop has measured them.
  double rate_hz() const;

 private:
  static constexpr int kLockBlocks = 2;
  static constexpr double kBandwidthHz = 0.5;

  std::int64_t blocks_ = 0;
  int steady_blocks_ = 0;
  bool locked_ = false;
  std::int32_t frames_ = 0;       // per block
  std::int64_t block_frame_ = 0;  // the first frame of the block in progress
  double block_start_ns_ = 0;     // its filtered start
  double next_start_ns_ = 0;      // the predicted start of the next block
  double period_ns_ = 0;          // the filtered block period
  double b_ = 0;                  // the loop's coefficients
  double c_ = 0;
};

}  // namespace vballs::posix
