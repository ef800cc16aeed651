// The speaker timeline's clock: continuous and never going back across the
// switches between the monotonic clock and a device's sample clock.

#include "platform/posix/sound/timeline_clock.h"

#include <gtest/gtest.h>

#include <cstdint>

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
  clock.to_device(at, 1000.25);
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
  clock.to_device(kStart + kSecond, 10000);
  const std::uint64_t t = clock.ticks(kStart + kSecond, 12000);
  EXPECT_EQ(clock.ticks(kStart + kSecond, 11000), t);  // the device's estimate stepped back
  EXPECT_GT(clock.ticks(kStart + kSecond, 12001), t);
}

TEST(TimelineClock, HeldClockStandsStillUntilItsSourceCatchesUp) {
  // The render has gone past the queued tones: the clock is held there,
  // and never goes back.
  TimelineClock clock;
  clock.start(kStart);
  clock.hold_at_least(1193180);  // a second ahead
  EXPECT_EQ(clock.ticks(kStart + kSecond / 2, 0), 1193180u);
  EXPECT_EQ(clock.ticks(kStart + kSecond, 0), 1193180u);
  EXPECT_EQ(clock.ticks(kStart + 2 * kSecond, 0), 2u * 1193180);
}

TEST(TimelineClock, MovedOnItRunsFromThereOnEitherSource) {
  // The render is ahead of the clock (a device that began to play during a
  // tone): the clock moves on to where it must be and keeps that lead
  // over its source; where it already is, nothing changes.
  TimelineClock clock;
  clock.start(kStart);
  EXPECT_TRUE(clock.run_from_at_least(1193180, kStart, 0));  // a second ahead
  EXPECT_EQ(clock.ticks(kStart, 0), 1193180u);
  EXPECT_EQ(clock.ticks(kStart + kSecond, 0), 2u * 1193180);
  EXPECT_FALSE(clock.run_from_at_least(1193180, kStart + kSecond, 0));
  EXPECT_EQ(clock.ticks(kStart + kSecond, 0), 2u * 1193180);

  clock.to_device(kStart + kSecond, 48000);
  EXPECT_TRUE(clock.run_from_at_least(3u * 1193180, kStart + kSecond, 48000));
  EXPECT_EQ(clock.ticks(kStart + kSecond, 48000), 3u * 1193180);
  EXPECT_EQ(clock.ticks(kStart + 2 * kSecond, 96000), 4u * 1193180);
}

}  // namespace
}  // namespace vballs::posix
