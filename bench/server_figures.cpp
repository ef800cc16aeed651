#include "bench/server_figures.h"

#include <stdlib.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <optional>
#include <thread>

#include "bench/figure_limits.h"
#include "bench/figure_table.h"
#include "bench/speaker_machine.h"
#include "bench/statistics.h"
#include "host/host.h"
#include "launcher/shared_variables.h"
#include "launcher/stages.h"
#include "platform/posix/sound/speaker_device.h"
#include "tests/audio/capture.h"
#include "tests/audio/opening_burst.h"
#include "tests/support/scoped_environment.h"

namespace vballs::bench {
namespace {

// A command's time between the release of the speaker and its return.
constexpr auto kCommandTime = std::chrono::milliseconds(50);
// The player idle between two bursts, the device playing on.
constexpr auto kIdleTime = std::chrono::milliseconds(300);
constexpr double kLeastWholeBurst = audio::kBurstPeriods - audio::kSpanTolerancePeriods;

// The first sound recorded from sample `from` on, once 0.1 s of silence has
// followed it (five seconds at most).
std::optional<audio::Sound> next_sound(const audio::PipeRecording& recording, std::size_t from) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (std::chrono::steady_clock::now() < deadline) {
    std::vector<std::int16_t> all = recording.samples();
    std::vector<std::int16_t> since(all.begin() + static_cast<std::ptrdiff_t>(from), all.end());
    std::vector<audio::Sound> sounds = audio::sounds_in(since);
    if (!sounds.empty() && since.size() > sounds[0].last + 4800) {
      return audio::Sound{sounds[0].first + from, sounds[0].last + from};
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return std::nullopt;
}

struct Lags {
  std::vector<double> at_start_ms;
  std::vector<double> steady_ms;
  std::vector<double> after_command_ms;
  std::vector<double> periods;
};

// One burst through the real tone player, and how far its sound lagged the
// player's timeline; none when it was not heard.
std::optional<double> burst_lag_ms(host::Host& host, SpeakerMachine& machine,
                                   const audio::PipeRecording& recording, Lags& lags) {
  const std::size_t before = recording.sample_count();
  machine.requests.clear();
  launcher::SharedVariables v;
  launcher::beep_burst(host, v);
  while (!host.tones.idle()) machine.wait(machine.now_ticks() + 2048, platform::Wake::notes);
  std::optional<audio::Sound> sound = next_sound(recording, before);
  if (!sound || machine.requests.empty()) return std::nullopt;
  std::optional<std::int64_t> played = recording.played_at_ns(sound->first);
  if (!played) return std::nullopt;
  const Request& first = machine.requests.front();
  const std::int64_t due = monotonic_ns_at_tick(first, first.start_period * 2048);
  lags.periods.push_back(sound->periods());
  return static_cast<double>(*played - due) / 1e6;
}

std::optional<Lags> measure_lags(const audio::SoundServer& server, int runs) {
  test_support::ScopedEnvironment client(server.client_environment());
  Lags lags;
  for (int run = 0; run < runs; ++run) {
    posix::SpeakerDevice speaker;
    speaker.open();
    SpeakerMachine machine(speaker);
    host::Host host{machine};
    std::optional<double> start = burst_lag_ms(host, machine, server.recording(), lags);
    std::this_thread::sleep_for(kIdleTime);
    std::optional<double> steady = burst_lag_ms(host, machine, server.recording(), lags);
    host.tones.release();
    std::this_thread::sleep_for(kCommandTime);
    host.tones.reserve();
    std::optional<double> after = burst_lag_ms(host, machine, server.recording(), lags);
    speaker.close();
    if (!start || !steady || !after) return std::nullopt;
    lags.at_start_ms.push_back(*start);
    lags.steady_ms.push_back(*steady);
    lags.after_command_ms.push_back(*after);
  }
  return lags;
}

std::string worst_note(const Spread& s) {
  return "the worst of " + counted(s.count, "run") + ", median " + number_text(s.median) + " ms";
}

std::string least_note(const Spread& s) {
  return "the least of " + counted(s.count, "run") + ", median " + number_text(s.median);
}

}  // namespace

std::string server_title(audio::ServerKind kind) {
  const char* command = kind == audio::ServerKind::pulseaudio ? "pulseaudio --version 2>/dev/null"
                                                              : "pipewire --version 2>/dev/null";
  std::string version;
  if (std::FILE* out = ::popen(command, "r")) {
    char line[256];
    // PulseAudio: "pulseaudio 16.1"; PipeWire: "Linked with libpipewire 0.3.65".
    while (std::fgets(line, sizeof line, out) != nullptr) {
      std::string text(line);
      while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
      const std::size_t space = text.rfind(' ');
      if (space != std::string::npos && !text.empty() && std::isdigit(text.back())) {
        version = text.substr(space + 1);
      }
    }
    ::pclose(out);
  }
  std::string title = audio::name_of(kind);
  return version.empty() ? title : title + " " + version;
}

std::vector<Figure> heard_on_server(const audio::SoundServer& server, int runs) {
  std::vector<Figure> figures;
  const char* start_what = "start to the opening burst's first sample";
  const char* heard_what = "opening burst heard";
  const char* tick_note = "one system clock tick: a first tone starts within a tick of its call";
  std::vector<double> start_ms, periods;
  std::string failure;
  for (int run = 0; run < runs; ++run) {
    std::optional<audio::BurstHeard> heard = audio::hear_opening_burst(server, failure);
    if (!heard) break;
    start_ms.push_back(heard->start_to_first_sample_ms);
    periods.push_back(heard->periods);
  }
  if (start_ms.size() < static_cast<std::size_t>(runs)) {
    figures.push_back(unmeasured(start_what, "ms", kClockTickMs, failure, Outcome::failed));
    figures.push_back(
        unmeasured(heard_what, "periods", kLeastWholeBurst, failure, Outcome::failed));
  } else {
    const Spread start = spread_of(start_ms);
    figures.push_back(
        measured(start_what, start.most, "ms", kClockTickMs, worst_note(start), tick_note));
    const Spread heard = spread_of(periods);
    figures.push_back(
        measured(heard_what, heard.least, "periods", kLeastWholeBurst, least_note(heard),
                 "its 165 periods less the two samples at its ends, 164.98", Bound::at_least));
  }

  const char* lag_start = "sound behind the timeline, device opened with the burst";
  const char* lag_steady = "sound behind the timeline, device playing";
  const char* lag_after = "sound behind the timeline, after a command";
  const char* bursts_what = "the tone player's bursts heard, least";
  std::optional<Lags> lags = measure_lags(server, runs);
  if (!lags) {
    for (const char* what : {lag_start, lag_steady, lag_after}) {
      figures.push_back(
          unmeasured(what, "ms", kClockTickMs, "a burst was not heard", Outcome::failed));
    }
    return figures;
  }
  const Spread at_start = spread_of(lags->at_start_ms);
  const Spread steady = spread_of(lags->steady_ms);
  const Spread after = spread_of(lags->after_command_ms);
  figures.push_back(
      measured(lag_start, at_start.most, "ms", kClockTickMs, worst_note(at_start), tick_note));
  figures.push_back(
      measured(lag_steady, steady.most, "ms", kClockTickMs, worst_note(steady), tick_note));
  figures.push_back(measured(lag_after, after.most, "ms", steady.most + kTimerPeriodMs,
                             worst_note(after),
                             "the worst lag of the device playing + a timer period"));
  const Spread heard = spread_of(lags->periods);
  figures.push_back(measured(bursts_what, heard.least, "periods", kLeastWholeBurst,
                             "of " + std::to_string(heard.count) + " bursts",
                             "its 165 periods less the two samples at its ends, 164.98",
                             Bound::at_least));
  return figures;
}

}  // namespace vballs::bench
