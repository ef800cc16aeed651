// Real-time fidelity of the POSIX tone player as Google benchmarks: the
// sound show and the opening burst, on the monotonic clock and on a sound
// card's, with no other load and with every processor busy. What each
// counter means is in tone_fidelity_runs.h:
//   return_median_ms, return_p99_ms, return_max_ms: the return errors;
//   rate_ppm, jitter_p99_ms: the fit of the show's return times;
//   gaps; change_error_samples.
// The device-clock runs need a sound device with a clock of its own (SDL's
// default driver); the disk and dummy drivers are no clocks and are never
// measured. Where the system allows it the player runs at real-time
// priority; run as an unprivileged user to measure without it.

#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <chrono>
#include <cstring>
#include <thread>

#include "bench/statistics.h"
#include "bench/tone_fidelity_runs.h"

namespace vballs::bench {
namespace {

void report(benchmark::State& state, const FidelityFigures& f, double change_error) {
  state.counters["return_median_ms"] = percentile(f.return_errors_ms, 0.5);
  state.counters["return_p99_ms"] = percentile(f.return_errors_ms, 0.99);
  state.counters["return_max_ms"] = percentile(f.return_errors_ms, 1.0);
  if (!f.rates_ppm.empty()) {
    state.counters["rate_ppm"] = percentile(f.rates_ppm, 0.5);
    state.counters["jitter_p99_ms"] = percentile(f.jitter_ms, 0.99);
  }
  state.counters["gaps"] = f.gaps;
  state.counters["change_error_samples"] = change_error;
}

// Runs a stage once per iteration, from an idle player, and measures it.
void run_stage(benchmark::State& state, Stage stage, const char* driver, bool device_clock) {
  BusyProcessors load(state.range(0) != 0);
  FidelityRig rig(driver, device_clock);
  if (!rig.failure().empty()) {
    state.SkipWithError(rig.failure().c_str());
    return;
  }
  FidelityFigures figures;
  double change_error = 0;
  for (auto _ : state) {
    const std::vector<Request>& requests = rig.play(stage);
    state.PauseTiming();
    add_run(figures, requests, stage == Stage::show);
    if (change_error == 0 && stage == Stage::show) change_error = change_error_samples(requests);
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    state.ResumeTiming();
  }
  report(state, figures, change_error);
}

void BM_ShowMonotonicClock(benchmark::State& state) {
  run_stage(state, Stage::show, kNoSoundDevice, false);
}
void BM_BurstMonotonicClock(benchmark::State& state) {
  run_stage(state, Stage::burst, kNoSoundDevice, false);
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
