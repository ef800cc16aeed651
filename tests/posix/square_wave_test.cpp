// The speaker's renderer offline: a timeline in, 48 kHz samples out.

#include "platform/posix/sound/square_wave.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "platform/posix/sound/speaker_timeline.h"

namespace vballs::posix {
namespace {

constexpr int kA = SquareWave::kAmplitude;

// Where period k begins, in samples from period 0: k x 2048 x 48000 / 1193180.
std::int64_t boundary_sample(std::int64_t period) { return period * 2048 * 48000 / 1193180; }
// The part of sample boundary_sample(k) that lies before period k.
double boundary_fraction(std::int64_t period) {
  return static_cast<double>(period * 2048 * 48000 % 1193180) / 1193180;
}

std::vector<std::int16_t> render(const SpeakerTimeline& timeline, std::size_t samples,
                                 std::size_t block = 512) {
  SquareWave wave;
  wave.place(0);
  std::vector<std::int16_t> out(samples);
  for (std::size_t at = 0; at < samples; at += block) {
    std::size_t n = std::min(block, samples - at);
    wave.render(timeline, std::span(out).subspan(at, n));
  }
  return out;
}

std::int64_t first_nonzero(const std::vector<std::int16_t>& s) {
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] != 0) return static_cast<std::int64_t>(i);
  }
  return -1;
}

std::int64_t last_nonzero(const std::vector<std::int16_t>& s) {
  for (std::size_t i = s.size(); i > 0; --i) {
    if (s[i - 1] != 0) return static_cast<std::int64_t>(i - 1);
  }
  return -1;
}

// The longest run of zero samples between the first and last nonzero one.
std::size_t longest_inner_silence(const std::vector<std::int16_t>& s) {
  std::size_t longest = 0, run = 0;
  for (std::int64_t i = first_nonzero(s); i >= 0 && i <= last_nonzero(s); ++i) {
    run = s[static_cast<std::size_t>(i)] == 0 ? run + 1 : 0;
    longest = std::max(longest, run);
  }
  return longest;
}

// Rising edges with their place inside the sample: a sample holding an edge
// from -A to +A at fraction x has the area 1 - 2x.
std::vector<double> rising_edges(const std::vector<std::int16_t>& s) {
  std::vector<double> edges;
  for (std::size_t i = 1; i < s.size(); ++i) {
    if (s[i - 1] == -kA && s[i] > -kA) {
      double x = (1.0 - static_cast<double>(s[i]) / kA) / 2;
      edges.push_back(static_cast<double>(i) + x);
    }
  }
  return edges;
}

TEST(SpeakerTimeline, KeepsTonesInOrderAndCuts) {
  SpeakerTimeline t;
  t.add(10, 596, 33);
  t.add(20, 600, 5);  // would overlap: starts where the one before ends
  t.add(50, 0, 4);
  ASSERT_EQ(t.tones().size(), 3u);
  EXPECT_EQ(t.tones()[1].start_period, 43u);
  EXPECT_EQ(t.tones()[1].end_period, 48u);
  t.silence_from(45);  // cuts the second, drops the third
  ASSERT_EQ(t.tones().size(), 2u);
  EXPECT_EQ(t.tones()[1].end_period, 45u);
  EXPECT_EQ(t.first_ending_after(43)->start_period, 43u);
  t.forget_before(43);
  ASSERT_EQ(t.tones().size(), 1u);
  EXPECT_EQ(t.tones()[0].divisor, 600);
  t.silence_from(0);
  EXPECT_TRUE(t.empty());
}

TEST(SquareWave, ToneCoversExactlyItsPeriods) {
  struct Case {
    std::uint64_t start_period;
    std::uint32_t periods;
    std::uint16_t divisor;
  };
  const Case cases[] = {
      {3, 33, 596},      // one tick of 2000 Hz
      {7, 1, 298},       // one period of 4000 Hz
      {1000, 1, 11931},  // one period of 100 Hz: less than half a cycle, all high
      {59659, 2, 596},   // a boundary that falls on a whole sample
  };
  for (const Case& c : cases) {
    SpeakerTimeline t;
    t.add(c.start_period, c.divisor, c.periods);
    const std::int64_t start = static_cast<std::int64_t>(c.start_period);
    const std::int64_t end = start + c.periods;
    std::vector<std::int16_t> s = render(t, static_cast<std::size_t>(boundary_sample(end) + 600));
    // The first sample is the one holding the boundary, unless the boundary
    // is its very end; the last is the one holding the end.
    std::int64_t first = boundary_sample(start);
    EXPECT_EQ(first_nonzero(s), first) << c.start_period;
    EXPECT_EQ(s[static_cast<std::size_t>(first)],
              std::lround(kA * (1.0 - boundary_fraction(start))))
        << c.start_period;  // starts high, weighted by its share of the sample
    std::int64_t last =
        boundary_fraction(end) == 0 ? boundary_sample(end) - 1 : boundary_sample(end);
    EXPECT_EQ(last_nonzero(s), last) << c.start_period;
    EXPECT_EQ(longest_inner_silence(s), 0u) << c.start_period;
  }
}

TEST(SquareWave, EqualTonesBackToBackSoundAsOne) {
  SpeakerTimeline burst;
  for (int i = 0; i < 5; ++i) burst.add(1 + 33 * i, 596, 33);
  SpeakerTimeline one;
  one.add(1, 596, 165);
  const std::size_t n = static_cast<std::size_t>(boundary_sample(170));
  EXPECT_EQ(render(burst, n), render(one, n));
}

TEST(SquareWave, ChangingToneKeepsNoGap) {
  // The sound show's pattern: one-period tones of changing pitch.
  SpeakerTimeline t;
  std::uint64_t period = 2;
  for (int hz = 100; hz <= 300; hz += 10)
    t.add(period++, static_cast<std::uint16_t>(1193180 / hz), 1);
  for (int hz = 4000; hz >= 200; hz -= 200)
    t.add(period++, static_cast<std::uint16_t>(1193180 / hz), 1);
  std::vector<std::int16_t> s = render(t, static_cast<std::size_t>(boundary_sample(50)));
  EXPECT_EQ(first_nonzero(s), boundary_sample(2));
  EXPECT_EQ(last_nonzero(s), boundary_sample(2 + 41));
  // An edge near the middle of a sample may round to one zero sample; a gap
  // would be a period of them.
  EXPECT_LE(longest_inner_silence(s), 1u);
  for (std::int16_t v : s) EXPECT_LE(std::abs(v), kA);
}

TEST(SquareWave, LongToneHasItsFrequency) {
  // 2000, 100, 4000 and 800 Hz; the highest divisors' tones lie above
  // what 48 kHz can hold.
  for (std::uint16_t divisor :
       {std::uint16_t{596}, std::uint16_t{11931}, std::uint16_t{298}, std::uint16_t{1491}}) {
    SpeakerTimeline t;
    t.add(0, divisor, 583);  // one second
    std::vector<std::int16_t> s = render(t, 48000);
    std::vector<double> edges = rising_edges(s);
    ASSERT_GE(edges.size(), 10u) << divisor;
    double cycle_samples = (edges.back() - edges.front()) / static_cast<double>(edges.size() - 1);
    double measured_hz = 48000 / cycle_samples;
    double expected_hz = 1193180.0 / divisor;
    EXPECT_NEAR(measured_hz, expected_hz, expected_hz * 0.001) << divisor;
  }
}

TEST(SquareWave, SilenceAndPausesAreExactlyZero) {
  SpeakerTimeline t;
  t.add(2, 596, 10);
  t.add(12, 0, 20);     // a pause right after the tone
  t.add(40, 1491, 10);  // a gap, then another tone
  std::vector<std::int16_t> s = render(t, static_cast<std::size_t>(boundary_sample(60)));
  auto all_zero = [&](std::int64_t from, std::int64_t to) {  // samples [from, to)
    for (std::int64_t i = from; i < to; ++i) {
      if (s[static_cast<std::size_t>(i)] != 0) return false;
    }
    return true;
  };
  EXPECT_TRUE(all_zero(0, boundary_sample(2)));
  EXPECT_TRUE(all_zero(boundary_sample(12) + 1, boundary_sample(40)));
  EXPECT_TRUE(all_zero(boundary_sample(50) + 1, static_cast<std::int64_t>(s.size())));
  // After silence the wave starts at the beginning of its cycle: high.
  EXPECT_GT(s[static_cast<std::size_t>(boundary_sample(40) + 1)], 0);
}

TEST(SquareWave, CutTakesEffectAtItsPeriod) {
  SpeakerTimeline t;
  t.add(1, 596, 33);
  t.add(34, 596, 33);
  t.silence_from(20);
  std::vector<std::int16_t> s = render(t, static_cast<std::size_t>(boundary_sample(80)));
  std::int64_t expected_last = boundary_sample(20) - (boundary_fraction(20) == 0 ? 1 : 0);
  EXPECT_EQ(last_nonzero(s), expected_last);
}

TEST(SquareWave, BlocksOfAnySizeGiveTheSameSamples) {
  SpeakerTimeline t;
  t.add(1, 596, 33);
  t.add(34, 298, 3);
  t.add(40, 11931, 7);
  const std::size_t n = static_cast<std::size_t>(boundary_sample(50));
  std::vector<std::int16_t> whole = render(t, n, n);
  EXPECT_EQ(render(t, n, 256), whole);
  EXPECT_EQ(render(t, n, 1), whole);
}

}  // namespace
}  // namespace vballs::posix
