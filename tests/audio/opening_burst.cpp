#include "tests/audio/opening_burst.h"

#include <chrono>

#include "tests/audio/capture.h"
#include "tests/e2e/pty_session.h"

namespace vballs::audio {

namespace {

using Clock = std::chrono::steady_clock;

std::int64_t ns_of(Clock::time_point t) {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(t.time_since_epoch()).count();
}

}  // namespace

std::optional<BurstHeard> hear_opening_burst(const SoundServer& server, std::string& failure) {
  e2e::SessionOptions options;
  options.environment = server.client_environment();
  e2e::PtySession session(options);
  const std::size_t before = server.recording().sample_count();
  if (!session.start()) {
    failure = "vballs did not start: " + session.describe();
    return std::nullopt;
  }
  // The burst is over once 0.1 s of silence has followed its sound.
  std::optional<Sound> burst;
  const auto deadline = Clock::now() + e2e::patience();
  while (!burst && Clock::now() < deadline) {
    // Reads the terminal meanwhile, so that its first byte is seen when it
    // comes.
    session.wait_until([](const e2e::VtermScreen&) { return false; },
                       std::chrono::milliseconds(20));
    std::vector<std::int16_t> all = server.recording().samples();
    std::vector<std::int16_t> since(all.begin() + static_cast<std::ptrdiff_t>(before), all.end());
    std::vector<Sound> sounds = sounds_in(since);
    if (!sounds.empty() && since.size() > sounds[0].last + 4800) {
      burst = sounds[0];
      burst->first += before;
      burst->last += before;
    }
  }
  // The key wait empties the keyboard buffer after its text and a pause of
  // its own, longer on a busy machine: a key typed before is lost, so one
  // goes in every 100 ms until the run has ended.
  session.type(e2e::kCtrlC);
  session.wait_for_text("Hit any key");
  const auto ended_by = Clock::now() + e2e::patience();
  while (session.running() && Clock::now() < ended_by) {
    session.type("x");
    session.wait_exit(std::chrono::milliseconds(100));
  }
  if (!burst) {
    failure = "no burst was heard; the run:\n" + session.describe();
    return std::nullopt;
  }
  std::optional<std::int64_t> played = server.recording().played_at_ns(burst->first);
  if (!played) {
    failure = "the burst's time is not known";
    return std::nullopt;
  }
  std::vector<std::int16_t> all = server.recording().samples();
  BurstHeard heard;
  heard.start_to_first_sample_ms = static_cast<double>(*played - ns_of(session.started_at())) / 1e6;
  heard.first_output_to_first_sample_ms =
      static_cast<double>(*played - ns_of(session.first_output_at())) / 1e6;
  heard.periods = burst->periods();
  heard.pitch_hz = frequency_hz(all, *burst, kSpeakerAmplitude);
  return heard;
}

}  // namespace vballs::audio
