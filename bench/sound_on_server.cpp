// The speaker as a real sound server hears it, for each server installed
// (PulseAudio; PipeWire with its PulseAudio service), each started privately
// with a pipe sink paced by the system clock:
//
//   vballs_sound_on_server [RUNS]   (default 9)
//
// - process start to the opening burst's first sample at the server, and how
//   many of its 165 periods are heard: the real program in a pseudo-terminal;
// - the lag of the sound behind the player's timeline (the moment the
//   player's clock reaches a tone's first period, to the moment the server
//   plays the tone's first sample) of a burst on a device opened just
//   before it, of one after the player was idle while the device played,
//   and of one right after a command: the real tone player and speaker
//   device in this process.
//
// Each figure is printed with its limit and "ok" or "OVER". Exits 1 when a
// figure is over its limit or cannot be measured.

#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "bench/speaker_machine.h"
#include "host/host.h"
#include "launcher/shared_variables.h"
#include "launcher/stages.h"
#include "platform/posix/speaker_device.h"
#include "tests/audio/capture.h"
#include "tests/audio/opening_burst.h"
#include "tests/audio/sound_server.h"

namespace {

namespace audio = vballs::audio;
namespace bench = vballs::bench;

// A command's time between the release of the speaker and its return.
constexpr auto kCommandTime = std::chrono::milliseconds(50);
// The player idle between two bursts, the device playing on.
constexpr auto kIdleTime = std::chrono::milliseconds(300);
constexpr double kPeriodMs = 2048 * 1000.0 / 1193180;

struct Spread {
  double median = 0;
  double worst = 0;  // the largest
  double least = 0;
};

Spread spread_of(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  if (v.empty()) return {};
  return {v[v.size() / 2], v.back(), v.front()};
}

bool all_ok = true;

void print_figure(const char* what, const Spread& s, double limit, const char* limit_text) {
  const bool ok = s.worst <= limit;
  all_ok = all_ok && ok;
  std::printf("  %s: median %.1f ms, worst %.1f ms (limit %s %.1f ms) %s\n", what, s.median,
              s.worst, limit_text, limit, ok ? "ok" : "OVER");
}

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
std::optional<double> burst_lag_ms(vballs::host::Host& host, bench::SpeakerMachine& machine,
                                   const audio::PipeRecording& recording, Lags& lags) {
  const std::size_t before = recording.sample_count();
  machine.requests.clear();
  vballs::launcher::SharedVariables v;
  vballs::launcher::beep_burst(host, v);
  while (!host.tones.idle())
    machine.wait(machine.now_ticks() + 2048, vballs::platform::Wake::notes);
  std::optional<audio::Sound> sound = next_sound(recording, before);
  if (!sound || machine.requests.empty()) return std::nullopt;
  std::optional<std::int64_t> played = recording.played_at_ns(sound->first);
  if (!played) return std::nullopt;
  const bench::Request& first = machine.requests.front();
  const std::int64_t due = bench::monotonic_ns_at_tick(first, first.start_period * 2048);
  lags.periods.push_back(sound->periods());
  return static_cast<double>(*played - due) / 1e6;
}

std::optional<Lags> measure_lags(const audio::SoundServer& server, int runs) {
  for (const std::string& entry : server.client_environment()) {
    std::size_t eq = entry.find('=');
    ::setenv(entry.substr(0, eq).c_str(), entry.substr(eq + 1).c_str(), 1);
  }
  Lags lags;
  for (int run = 0; run < runs; ++run) {
    vballs::posix::SpeakerDevice speaker;
    speaker.open();
    bench::SpeakerMachine machine(speaker);
    vballs::host::Host host{machine};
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

void measure(audio::ServerKind kind, int runs) {
  std::printf("%s, %d runs:\n", audio::name_of(kind), runs);
  if (std::string missing = audio::missing_packages(kind); !missing.empty()) {
    std::printf("  not measured: not installed: %s\n", missing.c_str());
    return;
  }
  audio::SoundServer server(kind);
  if (!server.ready()) {
    std::printf("  not measured: %s\n", server.failure().c_str());
    all_ok = false;
    return;
  }
  std::vector<double> start_ms, periods;
  for (int run = 0; run < runs; ++run) {
    std::string failure;
    std::optional<audio::BurstHeard> heard = audio::hear_opening_burst(server, failure);
    if (!heard) {
      std::printf("  run %d: %s\n", run + 1, failure.c_str());
      all_ok = false;
      continue;
    }
    start_ms.push_back(heard->start_to_first_sample_ms);
    periods.push_back(heard->periods);
  }
  if (!start_ms.empty()) {
    print_figure("process start to the opening burst's first sample", spread_of(start_ms),
                 audio::kTickMs, "one tick,");
    const Spread p = spread_of(periods);
    const bool whole = p.least >= audio::kBurstPeriods - audio::kSpanTolerancePeriods;
    all_ok = all_ok && whole;
    std::printf("  opening burst heard: median %.1f, least %.1f of %.0f periods %s\n", p.median,
                p.least, audio::kBurstPeriods, whole ? "ok" : "SHORT");
  }

  std::optional<Lags> lags = measure_lags(server, runs);
  if (!lags) {
    std::printf("  lag behind the timeline: a burst was not heard\n");
    all_ok = false;
    return;
  }
  const Spread at_start = spread_of(lags->at_start_ms);
  const Spread steady = spread_of(lags->steady_ms);
  print_figure("sound behind the timeline at the start", at_start, audio::kTickMs, "one tick,");
  print_figure("sound behind the timeline once the device plays", steady, audio::kTickMs,
               "one tick,");
  print_figure("sound behind the timeline after a command", spread_of(lags->after_command_ms),
               steady.worst + kPeriodMs, "the worst once playing + a period,");
  const Spread p = spread_of(lags->periods);
  const bool whole = p.least >= audio::kBurstPeriods - audio::kSpanTolerancePeriods;
  all_ok = all_ok && whole;
  std::printf("  bursts of the tone player heard: least %.1f of %.0f periods %s\n", p.least,
              audio::kBurstPeriods, whole ? "ok" : "SHORT");
}

}  // namespace

int main(int argc, char** argv) {
  std::setvbuf(stdout, nullptr, _IOLBF, 0);  // each figure as it comes
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 9;
  for (audio::ServerKind kind : {audio::ServerKind::pulseaudio, audio::ServerKind::pipewire}) {
    measure(kind, runs);
  }
  return all_ok ? 0 : 1;
}
