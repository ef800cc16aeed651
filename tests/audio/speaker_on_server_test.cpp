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
#include <thread>

#include "platform/posix/speaker_device.h"
#include "tests/audio/capture.h"
#include "tests/audio/opening_burst.h"
#include "tests/audio/sound_server.h"
#include "tests/e2e/pty_session.h"
#include "tests/support/scoped_environment.h"

namespace vballs::audio {
namespace {

using Clock = std::chrono::steady_clock;
constexpr std::uint16_t kBurstDivisor = 596;
constexpr std::uint32_t kTonePeriods = 33;
constexpr int kTones = 5;
constexpr std::uint64_t kTicksPerPeriod = 2048;

// Waits on the device's clock, as the tone player's wait does, until it
// reaches `ticks`; false after five seconds.
bool wait_for_tick(posix::SpeakerDevice& device, std::uint64_t ticks) {
  const auto deadline = Clock::now() + std::chrono::seconds(5);
  while (device.now_ticks() < ticks) {
    if (Clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  return true;
}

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

class SpeakerOnASoundServer : public ::testing::TestWithParam<ServerKind> {
 protected:
  void SetUp() override {
    if (std::string missing = missing_packages(GetParam()); !missing.empty()) {
      GTEST_SKIP() << name_of(GetParam()) << " is not installed here: " << missing
                   << " (tools/install-deps.sh --tests installs it)";
    }
    server_ = std::make_unique<SoundServer>(GetParam());
    ASSERT_TRUE(server_->ready()) << server_->failure();
  }

  // The sounds recorded from sample `from` on, once `count` of them have
  // been followed by 0.1 s of recording (or the time is up).
  std::vector<Sound> sounds_since(std::size_t from, std::size_t count) {
    const auto deadline = Clock::now() + e2e::patience();
    std::vector<Sound> sounds;
    while (Clock::now() < deadline) {
      std::vector<std::int16_t> all = server_->recording().samples();
      std::vector<std::int16_t> since(all.begin() + static_cast<std::ptrdiff_t>(from), all.end());
      sounds = sounds_in(since);
      if (sounds.size() >= count && since.size() > sounds[count - 1].last + 4800) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return sounds;
  }

  std::unique_ptr<SoundServer> server_;
};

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
  std::vector<Sound> sounds = sounds_since(before, 2);
  device.close();
  ASSERT_EQ(sounds.size(), 2u) << "a burst came apart: " << sounds.size() << " sounds";
  for (const Sound& burst : sounds) {
    EXPECT_NEAR(burst.periods(), kBurstPeriods, kSpanTolerancePeriods);
  }
}

INSTANTIATE_TEST_SUITE_P(Servers, SpeakerOnASoundServer,
                         ::testing::Values(ServerKind::pulseaudio, ServerKind::pipewire),
                         [](const ::testing::TestParamInfo<ServerKind>& info) {
                           return std::string(name_of(info.param));
                         });

}  // namespace
}  // namespace vballs::audio
