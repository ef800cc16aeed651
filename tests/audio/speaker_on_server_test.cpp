// The speaker device itself on a real sound server of the test's own, fed as
// the tone player feeds it once a tone sounds: the next tone is queued in
// the sounding tone's last period, no earlier. A stream that has just
// started takes its first blocks ahead of time (PipeWire two at once,
// PulseAudio its second a few milliseconds after the first); every tone
// must still be heard joined to the one before, from a cold start and from
// a device woken out of its rest.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <optional>
#include <thread>

#include "platform/pit_clock.h"
#include "platform/posix/sound/speaker_device.h"
#include "tests/audio/capture.h"
#include "tests/audio/opening_burst.h"
#include "tests/audio/server_test.h"
#include "tests/audio/speaker_clock.h"
#include "tests/support/scoped_environment.h"

namespace vballs::audio {
namespace {

using Clock = std::chrono::steady_clock;
constexpr std::uint16_t kBurstDivisor = 596;
constexpr std::uint32_t kTonePeriods = 33;
constexpr int kTones = 5;
using platform::kTicksPerPeriod;

// A burst whose first tone is queued for the next period and each further
// one in the last period of the tone before it. The end of the burst, in
// periods.
std::optional<std::uint64_t> play_burst_just_in_time(posix::SpeakerDevice& device) {
  std::uint64_t start = device.now_ticks() / kTicksPerPeriod + 1;
  device.sound(start, kBurstDivisor, kTonePeriods);
  for (int tone = 1; tone < kTones; ++tone) {
    start += kTonePeriods;
    if (!wait_for_tick(device, (start - 1) * kTicksPerPeriod)) return std::nullopt;
    device.sound(start, kBurstDivisor, kTonePeriods);
  }
  return start + kTonePeriods;
}

using SpeakerOnASoundServer = OnASoundServer;

TEST_P(SpeakerOnASoundServer, TonesQueuedJustInTimeJoinFromAColdStartAndAfterARest) {
  test_support::ScopedEnvironment client(server_->client_environment());
  posix::SpeakerDevice device;
  const std::size_t before = server_->recording().sample_count();
  device.open();
  // The first tone as the device opens, like the opening burst.
  std::optional<std::uint64_t> end = play_burst_just_in_time(device);
  ASSERT_TRUE(end.has_value()) << "the device's clock stalled";
  // Then the device rests, half a second after the end, and wakes for the
  // next burst, like a refusal's after the player's reply.
  ASSERT_TRUE(wait_for_tick(device, *end * kTicksPerPeriod));
  const auto rest_deadline = Clock::now() + std::chrono::seconds(5);
  while (std::optional<std::chrono::nanoseconds> wait = device.rest_when_silent()) {
    ASSERT_LT(Clock::now(), rest_deadline) << "the device does not rest";
    std::this_thread::sleep_for(*wait);
  }
  end = play_burst_just_in_time(device);
  ASSERT_TRUE(end.has_value()) << "the device's clock stalled after the rest";
  // Heard while the device still plays: PipeWire may write nothing more
  // once it has closed.
  std::vector<Sound> sounds = wait_for_sounds(before, 2);
  device.close();
  ASSERT_EQ(sounds.size(), 2u) << "a burst came apart: " << sounds.size() << " sounds";
  for (const Sound& burst : sounds) {
    EXPECT_NEAR(burst.periods(), kBurstPeriods, kSpanTolerancePeriods);
  }
}

INSTANTIATE_TEST_SUITE_P(Servers, SpeakerOnASoundServer, kEachServer, server_name);

}  // namespace
}  // namespace vballs::audio
