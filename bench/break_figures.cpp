#include "bench/break_figures.h"

#include <signal.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench/figure_limits.h"
#include "bench/figure_table.h"
#include "bench/road_run.h"
#include "bench/session_steps.h"
#include "bench/statistics.h"
#include "tests/e2e/game_files.h"
#include "tests/support/process_io.h"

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

constexpr std::uint64_t kLongLine = std::uint64_t{5} << 30;
constexpr double kLongLineLimitMs = 100;

// How long "*Break*" takes once SIGINT is sent, the launcher having read
// `read_first` bytes of the long line.
std::optional<double> long_line_break(std::uint64_t read_first, std::string& failure) {
  test_support::ScratchDir scratch("vballs-figures-long-line-");
  const std::filesystem::path dir = scratch.subdir("game");
  make_quick_game_dir(dir);
  const std::filesystem::path settings = e2e::game_file_path(dir, "user.txt");
  std::ofstream(settings, std::ios::trunc).close();
  std::filesystem::resize_file(settings, kLongLine);  // NULs that take no room
  RoadRun road({.game_dir = dir});
  if (!road.start() || !road.answer()) {
    failure = road.failure();
    return std::nullopt;
  }
  e2e::PtySession& session = road.session();
  const Clock::time_point deadline = Clock::now() + e2e::patience();
  while (test_support::bytes_read_by(session.pid()) < read_first) {
    if (Clock::now() >= deadline || !session.running()) {
      failure = "the copy never read that far:\n" + session.describe();
      return std::nullopt;
    }
    keep_reading(session, std::chrono::milliseconds(1));
  }
  const Clock::time_point sent = Clock::now();
  session.send_signal(SIGINT);
  if (!session.wait_until(break_shown)) {
    failure = "no *Break* after SIGINT:\n" + session.describe();
    return std::nullopt;
  }
  const double ms = std::chrono::duration<double, std::milli>(Clock::now() - sent).count();
  press_keys_until_exit(session);
  return ms;
}

}  // namespace

FigureGroup long_line_break_figures(int runs) {
  FigureGroup group{"Ctrl+Break while a line of 5 GiB is copied"};
  const char* what = "SIGINT to \"*Break*\" on the terminal, worst";
  std::vector<double> latencies;
  std::string failure;
  for (int i = 0; i < runs; ++i) {
    // From 1 MiB to 1 GiB into the line, evenly on a log scale.
    const double share = runs > 1 ? static_cast<double>(i) / (runs - 1) : 0;
    const auto read_first = static_cast<std::uint64_t>(std::pow(2.0, 20 + 10 * share));
    std::optional<double> ms = long_line_break(read_first, failure);
    if (!ms) {
      group.figures.push_back(unmeasured(what, "ms", kLongLineLimitMs, failure, Outcome::failed));
      return group;
    }
    latencies.push_back(*ms);
  }
  const Spread s = spread_of(latencies);
  group.figures.push_back(measured(
      what, s.most, "ms", kLongLineLimitMs,
      "of " + std::to_string(runs) + " signals, from 1 MiB to 1 GiB into the line; median " +
          number_text(s.median) + " ms",
      "a tenth of a second: the copy makes the Ctrl+Break test every 64 KiB it reads"));
  return group;
}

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
