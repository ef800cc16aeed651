// The render clock without SDL, in virtual time: the test calls the audio
// callback itself, as a paced driver's thread would, hands the render its
// devices' lives as the speaker device does, and moves the monotonic clock
// itself, a paced block's sleep moving it to the block's time. Where a device
// that begins places its render, and how far the sound then lags the clock,
// are exact here.

#include "platform/posix/sound/speaker_render.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "platform/pit_clock.h"
#include "platform/posix/sound/monotonic_time.h"
#include "platform/posix/sound/square_wave.h"
#include "tests/audio/capture.h"

namespace vballs::posix {
namespace {

using audio::kSamplesPerPeriod;
using audio::kSpanTolerancePeriods;
using audio::Sound;
using audio::sounds_in;

constexpr int kBlockFrames = 512;
constexpr std::uint16_t kDivisor = 596;
constexpr std::uint32_t kTonePeriods = 33;
constexpr std::uint64_t kPeriodTicks = platform::kTicksPerPeriod;
constexpr std::int64_t kNsPerSecond = 1000000000;
// The render's lead in silence: two blocks behind the clock.
constexpr double kLeadSamples = 2 * kBlockFrames;

// A monotonic clock that moves only when told to, or when a paced block
// sleeps until its time.
class VirtualTime final : public MonotonicTime {
 public:
  std::int64_t now_ns() override { return now_ns_; }
  void sleep_until(std::int64_t due_ns) override { now_ns_ = std::max(now_ns_, due_ns); }
  void advance(std::int64_t ns) { now_ns_ += ns; }

 private:
  std::int64_t now_ns_ = 5 * kNsPerSecond;
};

// The nanoseconds in which the timeline clock, on the monotonic clock,
// moves on by `ticks` (or by less than a tick more).
std::int64_t ns_for_ticks(std::uint64_t ticks) {
  return static_cast<std::int64_t>((ticks * kNsPerSecond + platform::kPitHz - 1) /
                                   platform::kPitHz);
}

// A render on virtual time, its clock started; the paced device's stream as
// the callback filled it.
struct RenderOnVirtualTime {
  VirtualTime time;
  SpeakerRender render{time};
  std::vector<std::int16_t> stream;
  std::int64_t device_origin_ns = 0;  // when the device began: its frame 0 was due then

  RenderOnVirtualTime() { render.start_clock(); }

  // Moves the clock on to the start of period `period`, exactly.
  void run_clock_to_period(std::uint64_t period) {
    const std::uint64_t now = render.now_ticks();
    ASSERT_LE(now, period * kPeriodTicks);
    time.advance(ns_for_ticks(period * kPeriodTicks - now));
    ASSERT_EQ(render.now_ticks(), period * kPeriodTicks);
  }
  std::uint64_t clock_period() { return render.now_ticks() / kPeriodTicks; }

  void begin_paced_device() {
    device_origin_ns = time.now_ns();
    render.begin_device(kBlockFrames, /*paced=*/true);
  }
  // The callback's next `blocks` blocks, appended to the stream.
  void render_blocks(int blocks) {
    for (int i = 0; i < blocks; ++i) {
      std::vector<std::int16_t> block(kBlockFrames, 1);
      SpeakerRender::fill_callback(&render, reinterpret_cast<std::uint8_t*>(block.data()),
                                   kBlockFrames * static_cast<int>(sizeof(std::int16_t)));
      stream.insert(stream.end(), block.begin(), block.end());
    }
  }
  // The stream's sample that is due when the clock reaches period `period`,
  // the clock running on from where it stands now.
  double sample_due_at_period(std::uint64_t period) {
    const std::uint64_t now = render.now_ticks();
    const double due_ns =
        static_cast<double>(time.now_ns() - device_origin_ns) +
        static_cast<double>(period * kPeriodTicks - now) * kNsPerSecond / platform::kPitHz;
    return due_ns * 48000 / kNsPerSecond;
  }
};

// A tone of kTonePeriods from the next period on.
void queue_tone(SpeakerRender& render) {
  render.sound(render.now_ticks() / kPeriodTicks + 1, kDivisor, kTonePeriods);
}

TEST(SpeakerRender, EachDeviceRendersTheTonesQueuedBeforeItAndNothingAfterItsEnd) {
  RenderOnVirtualTime r;
  SpeakerRender& render = r.render;
  // Ten blocks hold the tone (six) with room for the catch-up.
  constexpr int kBlocks = 10;
  for (int device = 0; device < 2; ++device) {
    SCOPED_TRACE(device == 0 ? "the first device" : "a device after a close");
    queue_tone(render);  // before the device begins, as while it opens
    r.begin_paced_device();
    EXPECT_EQ(render.stage(), RenderStage::starting);
    r.stream.clear();
    r.render_blocks(kBlocks);
    const std::vector<std::int16_t> samples = r.stream;
    EXPECT_EQ(render.stage(), RenderStage::placed);
    std::vector<Sound> sounds = sounds_in(samples);
    ASSERT_EQ(sounds.size(), 1u);
    EXPECT_NEAR(sounds[0].periods(), kTonePeriods, kSpanTolerancePeriods);
    EXPECT_NEAR(audio::frequency_hz(samples, sounds[0], SquareWave::kAmplitude),
                platform::kPitHz / double{kDivisor}, platform::kPitHz / double{kDivisor} * 0.001);

    // A tone queued as the device ends is not rendered by its last callback.
    queue_tone(render);
    render.end_device();
    EXPECT_EQ(render.stage(), RenderStage::no_device);
    r.stream.clear();
    r.render_blocks(1);
    EXPECT_EQ(r.stream, std::vector<std::int16_t>(kBlockFrames, 0));
    render.forget_tones();              // as before a command on an exclusive card
    r.time.advance(kNsPerSecond / 10);  // the device closed and opened again
  }
}

// A device begins to play with one tone queued, the clock standing on the
// start of a period: where in its stream the tone begins, and how much of
// it is heard. The first block ends where the tone starts, or, for a tone
// already sounding, on the period boundary where the clock stands; a tone
// begun at most a tick (32 periods) before is heard from its start, one
// begun earlier from a tick before the clock.
TEST(SpeakerRender, ADeviceThatBeginsPlacesItsRenderForTheToneQueued) {
  struct Case {
    const char* name;
    int start;  // in periods from the clock's
    std::uint32_t periods;
    double first_sample;   // where the tone begins in the stream
    double heard_periods;  // 0: nothing is heard
  };
  const Case cases[] = {
      {"the next period", 1, 40, kBlockFrames, 40},
      {"well ahead: the silence before it is skipped", 20, 40, kBlockFrames, 40},
      {"begun a moment ago: the first block ends at the clock", -2, 40,
       kBlockFrames - 2 * kSamplesPerPeriod, 40},
      {"begun more than a block ago", -10, 40, 0, 40},
      {"begun just within a tick", -32, 40, 0, 40},
      {"begun more than a tick ago: heard from a tick before the clock", -40, 60, 0, 52},
      {"ended more than a tick ago", -50, 10, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RenderOnVirtualTime r;
    constexpr std::uint64_t kClockPeriod = 100;
    r.run_clock_to_period(kClockPeriod);
    r.render.sound(kClockPeriod + c.start, kDivisor, c.periods);
    r.begin_paced_device();
    r.render_blocks(20);
    const std::vector<Sound> sounds = sounds_in(r.stream);
    if (c.heard_periods == 0) {
      EXPECT_TRUE(sounds.empty());
      continue;
    }
    ASSERT_EQ(sounds.size(), 1u);
    EXPECT_NEAR(static_cast<double>(sounds[0].first), c.first_sample, 1.0);
    EXPECT_NEAR(sounds[0].periods(), c.heard_periods, kSpanTolerancePeriods);
  }
}

// How far a tone lags the clock: from the sample due when the clock reaches
// its start to the sample where it begins. In silence the render keeps its
// lead; a device that began during a tone and rendered it from its start
// lags by as much more, through the silences the player times, until a
// command's silence or a tick of silence takes the excess back. A command's
// excess goes as the tone after it is queued, from the clock then: here
// just after a block, so that the next block, due a block later, lags by
// that block more.
TEST(SpeakerRender, TheSoundLagsTheClockByItsLeadOrByTheCatchUpUntilASilenceTakesItBack) {
  constexpr int kCaughtUpPeriods = 20;  // how long the tone sounded before the device began
  struct Case {
    const char* name;
    bool began_during_a_tone;
    int silence_periods;  // after its end, before the next tone is queued
    bool command;         // in that silence
    double lag_samples;
  };
  // The silences are long enough for the render to have passed the tone
  // before: a tone once begun is rendered to its end.
  const Case cases[] = {
      {"began in silence", false, 25, false, kLeadSamples},
      {"began during a tone, a timed silence", true, 25, false,
       kCaughtUpPeriods * kSamplesPerPeriod},
      {"began during a tone, a command's silence", true, 25, true, kLeadSamples + kBlockFrames},
      {"began during a tone, a tick of silence", true, 60, false, kLeadSamples},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RenderOnVirtualTime r;
    constexpr std::uint64_t kClockPeriod = 100;
    r.run_clock_to_period(kClockPeriod);
    std::uint64_t silence_from = kClockPeriod;
    if (c.began_during_a_tone) {
      r.render.sound(kClockPeriod - kCaughtUpPeriods, kDivisor, kTonePeriods);
      silence_from = kClockPeriod - kCaughtUpPeriods + kTonePeriods;
    }
    r.begin_paced_device();
    while (r.clock_period() < silence_from + c.silence_periods) r.render_blocks(1);
    if (c.command) r.render.note_command_silence();
    const std::uint64_t start = r.clock_period() + 1;
    const double due = r.sample_due_at_period(start);
    r.render.sound(start, kDivisor, kTonePeriods);
    r.render_blocks(20);
    const std::vector<Sound> sounds = sounds_in(r.stream);
    ASSERT_FALSE(sounds.empty());
    EXPECT_NEAR(static_cast<double>(sounds.back().first) - due, c.lag_samples, 1.0);
    EXPECT_NEAR(sounds.back().periods(), kTonePeriods, kSpanTolerancePeriods);
  }
}

}  // namespace
}  // namespace vballs::posix
