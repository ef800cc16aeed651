// The speaker timeline's clock: continuous and never going back across the
// switches between the monotonic clock and a device's sample clock.

#include "platform/posix/timeline_clock.h"

#include <gtest/gtest.h>

#include <cstdint>

#include "platform/posix/speaker_timeline.h"

namespace vballs::posix {
namespace {

constexpr std::int64_t kSecond = 1000000000;
constexpr std::int64_t kStart = 5 * kSecond;  // an arbitrary monotonic time

TEST(TimelineClock, MonotonicClockCountsPitTicksFromItsStart) {
  TimelineClock clock;
  clock.start(kStart);
  EXPECT_EQ(clock.ticks(kStart, 0), 0u);
  EXPECT_EQ(clock.ticks(kStart + kSecond, 0), 1193180u);
  // An hour on, still exact: the origin is absolute.
  EXPECT_EQ(clock.ticks(kStart + 3600 * kSecond, 0), std::uint64_t{3600} * 1193180);
}

TEST(TimelineClock, SwitchesAreContinuousAndDeviceFramesSetTheRate) {
  TimelineClock clock;
  clock.start(kStart);
  const std::int64_t at = kStart + kSecond / 3;
  const std::uint64_t before = clock.ticks(at, 0);
  clock.to_device(at, 1000.25, 0);
  EXPECT_TRUE(clock.on_device());
  EXPECT_EQ(clock.ticks(at, 1000.25), before);
  // 48000 frames later the clock is one second of ticks later, whatever the
  // monotonic clock says.
  EXPECT_NEAR(static_cast<double>(clock.ticks(at + 2 * kSecond, 49000.25)),
              static_cast<double>(before + 1193180), 1.0);
  const std::uint64_t leaving = clock.ticks(at + 3 * kSecond, 49000.25 + 4800);
  clock.to_monotonic(at + 3 * kSecond, 49000.25 + 4800);
  EXPECT_FALSE(clock.on_device());
  EXPECT_EQ(clock.ticks(at + 3 * kSecond, 0), leaving);
  EXPECT_EQ(clock.ticks(at + 4 * kSecond, 0), leaving + 1193180);
}

TEST(TimelineClock, NeverGoesBack) {
  TimelineClock clock;
  clock.start(kStart);
  clock.to_device(kStart + kSecond, 10000, 0);
  const std::uint64_t t = clock.ticks(kStart + kSecond, 12000);
  EXPECT_EQ(clock.ticks(kStart + kSecond, 11000), t);  // the device's estimate stepped back
  EXPECT_GT(clock.ticks(kStart + kSecond, 12001), t);
}

TEST(TimelineClock, RenderPlacesPeriodBoundariesOnExactSamples) {
  TimelineClock clock;
  clock.start(kStart);
  const std::int64_t at = kStart + 123456789;
  clock.to_device(at, 777.5, 0);
  const std::uint64_t now = clock.ticks(at, 777.5);
  // Find the frame whose span holds the boundary after now; its start lies
  // before the boundary by the exact fraction of a sample.
  const std::int64_t period = static_cast<std::int64_t>(now / 2048 + 1);
  const std::int64_t boundary = period * kUnitsPerPeriod;
  std::int64_t frame = 0;
  while (clock.units_of_frame(frame + 1) <= boundary) ++frame;
  const std::int64_t origin = clock.units_of_frame(frame) - boundary;  // <= 0
  for (std::int64_t k = 0; k < 1000; k += 37) {
    // Period `period + k` begins at sample k x 2048 x 48000 / 1193180 after it.
    std::int64_t expected_frame = frame + (k * kUnitsPerPeriod - origin) / kUnitsPerSample;
    std::int64_t b = boundary + k * kUnitsPerPeriod;
    EXPECT_LE(clock.units_of_frame(expected_frame), b) << k;
    EXPECT_GT(clock.units_of_frame(expected_frame + 1), b) << k;
  }
  EXPECT_EQ((clock.units_of_frame(frame) - origin) % kUnitsPerPeriod, 0);
}

TEST(TimelineClock, RenderDelayPlaysTheTimelineLaterWithoutMovingTheClock) {
  TimelineClock plain, delayed;
  plain.start(kStart);
  delayed.start(kStart);
  const std::int64_t at = kStart + kSecond / 10;
  plain.to_device(at, 2048, 0);
  delayed.to_device(at, 2048, 1500);
  EXPECT_EQ(delayed.render_delay_frames(), 1500);
  EXPECT_EQ(delayed.units_of_frame(5000 + 1500), plain.units_of_frame(5000));
  EXPECT_EQ(delayed.ticks(at + 1000, 3000), plain.ticks(at + 1000, 3000));
  delayed.end_render_delay();
  EXPECT_EQ(delayed.render_delay_frames(), 0);
  EXPECT_EQ(delayed.units_of_frame(5000), plain.units_of_frame(5000));
  EXPECT_EQ(delayed.ticks(at + 2000, 4000), plain.ticks(at + 2000, 4000));
}

}  // namespace
}  // namespace vballs::posix
