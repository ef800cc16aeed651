// The real vballs in a pseudo-terminal, heard on a real sound server of the
// test's own (see sound_server.h): a run with one refusal, as a new user
// plays it. Every tone must be heard whole and on time: the opening burst
// from a cold start, the refusal's burst, and the sound show that follows
// the three renames, its first tone requested right after a command.

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <thread>

#include "platform/pit_clock.h"
#include "tests/audio/capture.h"
#include "tests/audio/opening_burst.h"
#include "tests/audio/server_test.h"
#include "tests/e2e/game_files.h"
#include "tests/e2e/pty_session.h"
#include "tests/support/test_files.h"

namespace vballs::audio {
namespace {

using Clock = std::chrono::steady_clock;
constexpr double kBurstHz = platform::kPitHz / 596.0;  // 2001.98 Hz
// After the opening burst's end (at 0.28 s) and the half second of silence
// after which the device rests in the prompt's wait: the refusal's burst
// comes from a device opened again.
constexpr auto kReplyAfter = std::chrono::milliseconds(1200);

std::int64_t ns_of(Clock::time_point t) {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(t.time_since_epoch()).count();
}

class HeardOnASoundServer : public OnASoundServer {
 protected:
  double played_at_ms(const Sound& s, Clock::time_point zero) {
    std::optional<std::int64_t> at = server_->recording().played_at_ns(s.first);
    EXPECT_TRUE(at.has_value());
    return static_cast<double>(at.value_or(0) - ns_of(zero)) / 1e6;
  }
};

TEST_P(HeardOnASoundServer, ARunWithOneRefusalSoundsEveryToneWholeAndOnTime) {
  test_support::ScratchDir scratch("vballs-heard-");
  const std::string game = scratch.subdir("game");
  e2e::make_game_dir(game);
  // The commands do nothing: what is heard after them is the point.
  const std::string interpreter = scratch / "command.sh";
  test_support::write_file(interpreter, "#!/bin/sh\nexit 0\n", 0755);

  e2e::SessionOptions options;
  options.working_dir = game;
  options.comspec = interpreter;
  options.environment = server_->client_environment();
  e2e::PtySession session(options);
  const std::size_t before = server_->recording().sample_count();
  ASSERT_TRUE(session.start()) << session.describe();

  // The refused count, typed 1.2 s after the start, with no stream left
  // playing silence into the server.
  ASSERT_TRUE(session.wait_for_text("How many balls")) << session.describe();
  std::this_thread::sleep_until(session.started_at() + kReplyAfter -
                                std::chrono::milliseconds(100));
  EXPECT_EQ(server_->streams(), 0u) << "the device plays on in the prompt's wait";
  std::this_thread::sleep_until(session.started_at() + kReplyAfter);
  const Clock::time_point replied = Clock::now();
  session.type("300\r");
  ASSERT_TRUE(session.wait_for_text("Press <enter> to continue")) << session.describe();
  // Enter once the refusal's beeps are over, as a player would press it;
  // then an accepted count, and at once the key for the key gate.
  std::vector<Sound> bursts = wait_for_sounds(before, 2);
  ASSERT_EQ(bursts.size(), 2u) << "the two bursts were not heard";
  session.type("\r");
  ASSERT_TRUE(session.wait_until([](const e2e::VtermScreen& s) {
    return s.cursor() == e2e::ScreenPos{12, 39} && s.row_is_blank(14);
  })) << session.describe();
  // The accepted count once the device rests again: the key that ends the
  // wait wakes it, and the show after the three renames is whole.
  std::this_thread::sleep_for(std::chrono::milliseconds(700));
  EXPECT_EQ(server_->streams(), 0u) << "the device plays on in the prompt's wait";
  session.type("255\rx");
  ASSERT_EQ(session.wait_exit(), 0) << session.describe();

  // Once the program has ended the server plays what it still holds, and
  // then (PipeWire) may write nothing more.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  std::vector<Sound> sounds = sounds_since(before);
  ASSERT_EQ(sounds.size(), 3u) << "heard: " << sounds.size() << " sounds";
  const std::vector<std::int16_t> samples = server_->recording().samples();
  const Sound& opening = sounds[0];
  const Sound& refusal = sounds[1];
  const Sound& show = sounds[2];

  // Each burst: five tones of 33 periods without a gap.
  for (const Sound* burst : {&opening, &refusal}) {
    EXPECT_NEAR(burst->periods(), kBurstPeriods, kSpanTolerancePeriods);
    EXPECT_NEAR(frequency_hz(samples, *burst, kSpeakerAmplitude), kBurstHz, kBurstHz * 0.001);
  }
  // The opening burst is heard as early after the program's first output
  // as the refusal's after the reply: a late start shows as bursts too
  // close together. (The time the system takes to start the process, more
  // under the sanitizers, is not the program's.)
  const double opening_ms = played_at_ms(opening, session.first_output_at());
  const double apart_ms = played_at_ms(refusal, session.first_output_at()) - opening_ms;
  const double reply_ms =
      std::chrono::duration<double, std::milli>(replied - session.first_output_at()).count();
  RecordProperty("opening_burst_ms", std::to_string(opening_ms));
  EXPECT_NEAR(apart_ms, reply_ms, kTickMs)
      << "the opening burst came " << opening_ms << " ms after the first output, "
      << played_at_ms(opening, session.started_at()) << " ms after the start";
  // The show follows the third rename, and the key gate's first command
  // cuts its last three tones: 447 of its 450 periods (448 if the key gate
  // took a period longer).
  RecordProperty("show_periods", std::to_string(show.periods()));
  EXPECT_GE(show.periods(), 447 - kSpanTolerancePeriods);
  EXPECT_LE(show.periods(), 448 + kSpanTolerancePeriods);
}

TEST_P(HeardOnASoundServer, OpeningBurstIsWholeWithinATickOfItsRequest) {
  std::string failure;
  std::optional<BurstHeard> heard = hear_opening_burst(*server_, failure);
  ASSERT_TRUE(heard.has_value()) << failure;
  EXPECT_NEAR(heard->periods, kBurstPeriods, kSpanTolerancePeriods);
  EXPECT_NEAR(heard->pitch_hz, kBurstHz, kBurstHz * 0.001);
  // Within a tick of the first request; the time the system takes to start
  // the process (more under the sanitizers) is not the program's.
  RecordProperty("start_to_first_sample_ms", std::to_string(heard->start_to_first_sample_ms));
  EXPECT_GT(heard->first_output_to_first_sample_ms, 0);
  EXPECT_LE(heard->first_output_to_first_sample_ms, kTickMs)
      << "from the process start: " << heard->start_to_first_sample_ms << " ms";
}

INSTANTIATE_TEST_SUITE_P(Servers, HeardOnASoundServer, kEachServer, server_name);

}  // namespace
}  // namespace vballs::audio
