// The device's sample clock through the delay-locked loop.

#include "platform/posix/sound/sample_clock.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>

namespace vballs::posix {
namespace {

constexpr int kBlock = 512;
constexpr double kBlockNs = kBlock * 1e9 / 48000;

// A device that runs `ppm` fast and calls back with a jitter of up to
// `jitter_ns`, deterministic.
struct Device {
  double ppm = 0;
  double jitter_ns = 0;
  std::int64_t frame(int block) const { return std::int64_t{block} * kBlock; }
  std::int64_t true_ns(double frame) const {
    return std::llround(frame * 1e9 / 48000 / (1 + ppm * 1e-6));
  }
  std::int64_t callback_ns(int block) const {
    double wobble = jitter_ns * std::sin(block * 2.39996);  // spread over the blocks
    return true_ns(static_cast<double>(frame(block))) + std::llround(wobble);
  }
};

TEST(SampleClock, FollowsTheDeviceBetweenAndAcrossBlocks) {
  struct Case {
    double ppm;
    double jitter_ns;
    double tolerance_frames;
  };
  const Case cases[] = {
      {0, 0, 0.01},      // a perfect device
      {200, 0, 0.5},     // a fast crystal
      {-150, 1e6, 8.0},  // a slow one with a millisecond of jitter: 48 frames
  };
  for (const Case& c : cases) {
    Device d{c.ppm, c.jitter_ns};
    SampleClock clock;
    for (int b = 0; b < 2000; ++b) clock.on_block(d.frame(b), kBlock, d.callback_ns(b));
    EXPECT_TRUE(clock.locked());
    // Between the callbacks the clock follows the device's own frames.
    for (double frame = 2000.0 * kBlock; frame < 2001.0 * kBlock; frame += 97) {
      EXPECT_NEAR(clock.frame_at(d.true_ns(frame)), frame, c.tolerance_frames) << c.ppm;
    }
    EXPECT_NEAR(clock.rate_hz(), 48000 * (1 + c.ppm * 1e-6), 48000 * 20e-6) << c.ppm;
  }
}

TEST(SampleClock, HeldUpCallbacksDoNotMoveTheClock) {
  SampleClock clock;
  for (int b = 0; b < 50; ++b) clock.on_block(b * kBlock, kBlock, std::llround(b * kBlockNs));
  ASSERT_TRUE(clock.locked());
  // The callback thread is held up for two blocks, then catches up; the
  // device itself played on from its buffer.
  const auto at = [](double block) { return std::llround(block * kBlockNs); };
  clock.on_block(50 * kBlock, kBlock, at(52.2));
  clock.on_block(51 * kBlock, kBlock, at(52.3));
  clock.on_block(52 * kBlock, kBlock, at(52.4));
  EXPECT_TRUE(clock.locked());
  EXPECT_NEAR(clock.frame_at(at(52.5)), 52.5 * kBlock, kBlock / 8.0);
  for (int b = 53; b < 60; ++b) clock.on_block(b * kBlock, kBlock, at(b));
  EXPECT_NEAR(clock.frame_at(at(60.5)), 60.5 * kBlock, kBlock / 8.0);
}

TEST(SampleClock, StartsAfreshAfterAStall) {
  SampleClock clock;
  for (int b = 0; b < 10; ++b) clock.on_block(b * kBlock, kBlock, std::llround(b * kBlockNs));
  ASSERT_TRUE(clock.locked());
  // Five blocks late: an underrun. The loop starts again from this block.
  const std::int64_t late = std::llround(15 * kBlockNs);
  clock.on_block(10 * kBlock, kBlock, late);
  EXPECT_FALSE(clock.locked());
  EXPECT_NEAR(clock.frame_at(late), 10 * kBlock, 0.01);
  clock.on_block(11 * kBlock, kBlock, late + std::llround(kBlockNs));
  clock.on_block(12 * kBlock, kBlock, late + std::llround(2 * kBlockNs));
  EXPECT_TRUE(clock.locked());
}

}  // namespace
}  // namespace vballs::posix
