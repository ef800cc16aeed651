// Real-time fidelity of the POSIX tone player: the real player core, the
// real speaker device and the same kind of wait as the POSIX platform's,
// driving the sound show and the opening burst.
//
// Figures, over all requests of all runs:
//   return_median_ms, return_p99_ms, return_max_ms: the time each request
//     returned, on the player's clock, after the start of the timer period in
//     which the wait rule returns it;
//   rate_ppm, jitter_p99_ms: the fit of the show's return times on the
//     monotonic clock as a + b k (k the period): b against 2048/1193180 s,
//     and the residuals;
//   gaps: tones that did not start where the one before ended;
//   change_error_samples: the largest distance, in samples, of a rendered
//     tone boundary from its ideal place k x 2048 x 48000 / 1193180, read
//     from the renderer's samples (the show's tones, each after silence).
// The device-clock runs need a sound device with a clock of its own (SDL's
// default driver); the disk and dummy drivers are no clocks and are never
// measured. Where the system allows it the player runs at real-time
// priority; run as an unprivileged user to measure without it.

#include <benchmark/benchmark.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <optional>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "bench/speaker_machine.h"
#include "host/host.h"
#include "launcher/shared_variables.h"
#include "launcher/stages.h"
#include "platform/platform.h"
#include "platform/posix/speaker_device.h"
#include "platform/posix/speaker_timeline.h"
#include "platform/posix/square_wave.h"

namespace vballs::bench {
namespace {

constexpr double kPitHz = 1193180.0;
constexpr double kPeriodNs = 2048 * 1e9 / kPitHz;  // 1.71642 ms

// Every processor kept busy by other processes while this lives.
class Load {
 public:
  explicit Load(bool on) {
    if (!on) return;
    long cpus = ::sysconf(_SC_NPROCESSORS_ONLN);
    for (long i = 0; i < std::max(cpus, 2L); ++i) {
      pid_t pid = ::fork();
      if (pid == 0) {
        ::setsid();  // a process of its own, as another program would be
        volatile std::uint64_t spin = 0;
        for (;;) spin = spin + 1;
      }
      if (pid > 0) children_.push_back(pid);
    }
  }
  ~Load() {
    for (pid_t pid : children_) ::kill(pid, SIGKILL);
    for (pid_t pid : children_) ::waitpid(pid, nullptr, 0);
  }

 private:
  std::vector<pid_t> children_;
};

// SDL's driver variable for the life of one benchmark.
class AudioDriver {
 public:
  explicit AudioDriver(const char* driver) {
    if (const char* v = ::getenv("SDL_AUDIODRIVER")) saved_ = v;
    if (driver) {
      ::setenv("SDL_AUDIODRIVER", driver, 1);
    } else {
      ::unsetenv("SDL_AUDIODRIVER");
    }
  }
  ~AudioDriver() {
    if (saved_) {
      ::setenv("SDL_AUDIODRIVER", saved_->c_str(), 1);
    } else {
      ::unsetenv("SDL_AUDIODRIVER");
    }
  }

 private:
  std::optional<std::string> saved_;
};

double percentile(std::vector<double> v, double p) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  std::size_t i = static_cast<std::size_t>(std::ceil(p * static_cast<double>(v.size()))) - 1;
  return v[std::min(i, v.size() - 1)];
}

struct Figures {
  std::vector<double> return_errors_ms;
  std::vector<double> rates_ppm;
  std::vector<double> jitter_ms;
  int gaps = 0;
  double change_error_samples = 0;
};

// The n-th request (from 0) returns, by the wait rule, in the last period
// of the tone two places before it; the first two at once.
std::optional<std::uint64_t> rule_period(const std::vector<Request>& r, std::size_t n) {
  if (n < 2) return std::nullopt;
  return r[n - 2].start_period + r[n - 2].periods - 1;
}

void add_run(Figures& f, const std::vector<Request>& r, bool fit) {
  if (r.empty()) return;
  const std::uint64_t first = r[0].start_period;
  std::vector<double> k, t;
  for (std::size_t n = 0; n < r.size(); ++n) {
    if (n > 0 && r[n].start_period != r[n - 1].start_period + r[n - 1].periods) ++f.gaps;
    std::optional<std::uint64_t> period = rule_period(r, n);
    if (!period) continue;
    double error_ticks = static_cast<double>(r[n].at_ticks) - static_cast<double>(*period * 2048);
    f.return_errors_ms.push_back(error_ticks * 1000 / kPitHz);
    k.push_back(static_cast<double>(*period - first));
    t.push_back(static_cast<double>(r[n].at_ns - r[0].at_ns));
  }
  if (!fit || k.size() < 3) return;
  // Least squares t = a + b k.
  double mk = 0, mt = 0;
  for (std::size_t i = 0; i < k.size(); ++i) mk += k[i], mt += t[i];
  mk /= static_cast<double>(k.size());
  mt /= static_cast<double>(k.size());
  double sxy = 0, sxx = 0;
  for (std::size_t i = 0; i < k.size(); ++i) {
    sxy += (k[i] - mk) * (t[i] - mt);
    sxx += (k[i] - mk) * (k[i] - mk);
  }
  double b = sxy / sxx, a = mt - b * mk;
  f.rates_ppm.push_back((b / kPeriodNs - 1) * 1e6);
  for (std::size_t i = 0; i < k.size(); ++i)
    f.jitter_ms.push_back(std::fabs(t[i] - (a + b * k[i])) / 1e6);
}

// Where the renderer puts tone boundaries: the show's tones, each followed
// by a pause of one period, so that every start is a step out of silence.
// A tone starts high; the area of the sample that holds its start gives the
// start's place inside that sample. Returns the largest distance, in
// samples, from the ideal place k x 2048 x 48000 / 1193180.
double change_error_samples(const std::vector<Request>& show) {
  posix::SpeakerTimeline timeline;
  const std::uint64_t origin_period = 1;
  std::vector<std::uint64_t> starts;
  for (std::size_t i = 0; i < show.size(); ++i) {
    std::uint64_t start = origin_period + 1 + 2 * i;
    timeline.add(start, show[i].divisor, 1);
    timeline.add(start + 1, 0, 1);
    starts.push_back(start);
  }
  const double samples_per_period = 2048 * 48000 / kPitHz;
  const std::size_t count = static_cast<std::size_t>(
      static_cast<double>(timeline.end_period() - origin_period + 1) * samples_per_period);
  posix::SquareWave wave;
  wave.place(static_cast<std::int64_t>(origin_period) * posix::kUnitsPerPeriod);
  std::vector<std::int16_t> rendered(count);
  wave.render(timeline, rendered);
  const double amplitude = posix::SquareWave::kAmplitude;
  double worst = 0;
  for (std::uint64_t start : starts) {
    const double ideal = static_cast<double>(start - origin_period) * samples_per_period;
    std::size_t i = static_cast<std::size_t>(ideal) > 2 ? static_cast<std::size_t>(ideal) - 2 : 0;
    while (i < count && rendered[i] == 0) ++i;
    if (i >= count) return 1e9;  // a tone went missing
    const double measured = static_cast<double>(i) + 1 - rendered[i] / amplitude;
    worst = std::max(worst, std::fabs(measured - ideal));
  }
  return worst;
}

void report(benchmark::State& state, const Figures& f) {
  state.counters["return_median_ms"] = percentile(f.return_errors_ms, 0.5);
  state.counters["return_p99_ms"] = percentile(f.return_errors_ms, 0.99);
  state.counters["return_max_ms"] = percentile(f.return_errors_ms, 1.0);
  if (!f.rates_ppm.empty()) {
    state.counters["rate_ppm"] = percentile(f.rates_ppm, 0.5);
    state.counters["jitter_p99_ms"] = percentile(f.jitter_ms, 0.99);
  }
  state.counters["gaps"] = f.gaps;
  state.counters["change_error_samples"] = f.change_error_samples;
}

enum class Stage { show, burst };

// Runs a stage once per iteration, from an idle player, and measures it.
void run_stage(benchmark::State& state, Stage stage, const char* driver, bool device_clock) {
  AudioDriver chosen(driver);
  Load load(state.range(0) != 0);
  posix::SpeakerDevice speaker;
  speaker.open();
  if (device_clock) {
    // Give the card three seconds to open and its clock to settle.
    for (int i = 0; i < 300 && !speaker.on_device_clock(); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (!speaker.on_device_clock()) {
      state.SkipWithError("no sound card: the device clock cannot be measured here");
      speaker.close();
      return;
    }
  }
  SpeakerMachine machine(speaker);
  host::Host host{machine};
  Figures figures;
  for (auto _ : state) {
    machine.requests.clear();
    launcher::SharedVariables v;
    if (stage == Stage::show) {
      launcher::sound_show(host, v);
    } else {
      launcher::beep_burst(host, v);
    }
    while (!host.tones.idle()) machine.wait(machine.now_ticks() + 2048, platform::Wake::notes);
    state.PauseTiming();
    add_run(figures, machine.requests, stage == Stage::show);
    if (figures.change_error_samples == 0 && stage == Stage::show) {
      figures.change_error_samples = change_error_samples(machine.requests);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    state.ResumeTiming();
  }
  report(state, figures);
  speaker.close();
}

// No SDL audio driver opens: the player runs on the monotonic clock.
constexpr const char* kNoDevice = "vballs-bench-no-device";

void BM_ShowMonotonicClock(benchmark::State& state) {
  run_stage(state, Stage::show, kNoDevice, false);
}
void BM_BurstMonotonicClock(benchmark::State& state) {
  run_stage(state, Stage::burst, kNoDevice, false);
}
void BM_ShowDeviceClock(benchmark::State& state) {
  const char* driver = ::getenv("SDL_AUDIODRIVER");
  if (driver && (std::strcmp(driver, "disk") == 0 || std::strcmp(driver, "dummy") == 0)) {
    state.SkipWithError("the disk and dummy drivers have no clock of their own");
    return;
  }
  run_stage(state, Stage::show, driver, true);
}

// Argument: 0 idle machine, 1 every processor kept busy by other processes.
BENCHMARK(BM_ShowMonotonicClock)->Arg(0)->Arg(1)->Iterations(20)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BurstMonotonicClock)->Arg(0)->Arg(1)->Iterations(20)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ShowDeviceClock)->Arg(0)->Arg(1)->Iterations(20)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace vballs::bench

BENCHMARK_MAIN();
