#include "bench/break_figures.h"

#include <signal.h>

#include <chrono>
#include <string>
#include <vector>

#include "bench/figure_limits.h"
#include "bench/figure_table.h"
#include "bench/road_run.h"
#include "bench/session_steps.h"
#include "bench/statistics.h"

namespace vballs::bench {
namespace {

using Clock = std::chrono::steady_clock;

// The show sounds for 450 timer periods (772 ms) from the return of the
// third command; the moments of the signal lie inside it.
constexpr double kFirstMomentMs = 60;
constexpr double kLastMomentMs = 700;

struct BreakRun {
  double latency_ms = 0;
  bool in_show = false;  // the key gate was not yet shown
};

std::optional<BreakRun> one_break(double moment_ms, std::string& failure) {
  RoadRun road({});
  if (!road.start() || !road.answer() || !road.wait_for_commands(3)) {
    failure = road.failure();
    return std::nullopt;
  }
  const Clock::time_point show_from = steady_time_of(road.interpreter().commands()[2].end_ns);
  const Clock::time_point moment =
      show_from + std::chrono::duration_cast<Clock::duration>(
                      std::chrono::duration<double, std::milli>(moment_ms));
  while (Clock::now() < moment) {
    keep_reading(road.session(),
                 std::chrono::duration_cast<std::chrono::milliseconds>(moment - Clock::now()));
  }
  BreakRun run;
  run.in_show = !key_gate_shown(road.session().screen());
  const Clock::time_point sent = Clock::now();
  road.session().send_signal(SIGINT);
  if (!road.session().wait_until(break_shown)) {
    failure = "no *Break* after SIGINT:\n" + road.session().describe();
    return std::nullopt;
  }
  run.latency_ms = std::chrono::duration<double, std::milli>(Clock::now() - sent).count();
  press_keys_until_exit(road.session());
  return run;
}

}  // namespace

FigureGroup break_figures(int runs) {
  FigureGroup group{"Ctrl+Break during the sound show"};
  const char* what = "SIGINT to \"*Break*\" on the terminal, worst";
  std::vector<double> latencies;
  int in_show = 0;
  std::string failure;
  for (int i = 0; i < runs; ++i) {
    const double moment = runs > 1
                              ? kFirstMomentMs + (kLastMomentMs - kFirstMomentMs) * i / (runs - 1)
                              : kFirstMomentMs;
    std::optional<BreakRun> run = one_break(moment, failure);
    if (!run) {
      group.figures.push_back(unmeasured(what, "ms", kTimerPeriodMs, failure, Outcome::failed));
      return group;
    }
    latencies.push_back(run->latency_ms);
    if (run->in_show) ++in_show;
  }
  const Spread s = spread_of(latencies);
  group.figures.push_back(measured(
      what, s.most, "ms", kTimerPeriodMs,
      "of " + std::to_string(runs) + " signals spread over the show, " + std::to_string(in_show) +
          " of them before the key gate showed; median " + number_text(s.median) + " ms",
      "one timer period: the break is tested on every pass of the tone wait"));
  return group;
}

}  // namespace vballs::bench
