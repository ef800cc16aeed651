// The render clock without SDL: the test calls the audio callback itself, as
// a paced driver's thread would, and hands the render its devices' lives as
// the speaker device does. A device renders the tones queued before it
// began from their start, and a callback after its end renders silence.

#include "platform/posix/speaker_render.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "platform/pit_clock.h"
#include "platform/posix/square_wave.h"
#include "tests/audio/capture.h"

namespace vballs::posix {
namespace {

constexpr int kBlockFrames = 512;
constexpr std::uint16_t kDivisor = 596;
constexpr std::uint32_t kTonePeriods = 33;

// The callback's next `blocks` blocks, appended to `out`.
void render_blocks(SpeakerRender& render, int blocks, std::vector<std::int16_t>& out) {
  for (int i = 0; i < blocks; ++i) {
    std::vector<std::int16_t> block(kBlockFrames, 1);
    SpeakerRender::fill_callback(&render, reinterpret_cast<std::uint8_t*>(block.data()),
                                 kBlockFrames * static_cast<int>(sizeof(std::int16_t)));
    out.insert(out.end(), block.begin(), block.end());
  }
}

// A tone of kTonePeriods from the next period on.
void queue_tone(SpeakerRender& render) {
  render.sound(render.now_ticks() / platform::kTicksPerPeriod + 1, kDivisor, kTonePeriods);
}

TEST(SpeakerRender, EachDeviceRendersTheTonesQueuedBeforeItAndNothingAfterItsEnd) {
  SpeakerRender render;
  render.start_clock();
  // Ten blocks hold the tone (six) with room for the catch-up.
  constexpr int kBlocks = 10;
  for (int device = 0; device < 2; ++device) {
    SCOPED_TRACE(device == 0 ? "the first device" : "a device after a close");
    queue_tone(render);  // before the device begins, as while it opens
    render.begin_device(kBlockFrames, /*paced=*/true);
    EXPECT_EQ(render.stage(), RenderStage::starting);
    std::vector<std::int16_t> samples;
    render_blocks(render, kBlocks, samples);
    EXPECT_EQ(render.stage(), RenderStage::placed);
    std::vector<audio::Sound> sounds = audio::sounds_in(samples);
    ASSERT_EQ(sounds.size(), 1u);
    EXPECT_NEAR(sounds[0].periods(), kTonePeriods, audio::kSpanTolerancePeriods);
    EXPECT_NEAR(audio::frequency_hz(samples, sounds[0], SquareWave::kAmplitude),
                platform::kPitHz / double{kDivisor}, platform::kPitHz / double{kDivisor} * 0.001);

    // A tone queued as the device ends is not rendered by its last callback.
    queue_tone(render);
    render.end_device();
    EXPECT_EQ(render.stage(), RenderStage::no_device);
    std::vector<std::int16_t> after_end;
    render_blocks(render, 1, after_end);
    EXPECT_EQ(after_end, std::vector<std::int16_t>(kBlockFrames, 0));
    render.forget_tones();  // as before a command on an exclusive card
  }
  render.give_back_priority();
}

}  // namespace
}  // namespace vballs::posix
