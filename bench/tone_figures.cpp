#include "bench/tone_figures.h"

#include <stdlib.h>

#include <chrono>
#include <cmath>
#include <thread>

#include "bench/figure_limits.h"
#include "bench/figure_table.h"
#include "bench/statistics.h"
#include "bench/tone_fidelity_runs.h"

namespace vballs::bench {
namespace {

// A PC's own timer crystal is good to about this.
constexpr double kRateLimitPpm = 100;
// Every boundary on its nearest sample.
constexpr double kChangeLimitSamples = 0.5;
constexpr const char* kReturnNote = "one timer period: inside the period its rule names";

}  // namespace

std::vector<Figure> tone_figures(PlayerClock clock, int runs, const std::string& label) {
  std::vector<Figure> figures;
  double change_error = -1;
  for (bool busy : {false, true}) {
    const std::string where = busy ? "every core busy" : "no other load";
    const std::string returns = label + "request's return after its period's start, ";
    BusyProcessors load(busy);
    const char* driver =
        clock == PlayerClock::device ? ::getenv("SDL_AUDIODRIVER") : kNoSoundDevice;
    FidelityRig rig(driver, clock == PlayerClock::device);
    if (!rig.failure().empty()) {
      figures.push_back(
          unmeasured(returns + "every figure, " + where, "ms", kTimerPeriodMs, rig.failure()));
      continue;
    }
    FidelityFigures f;
    for (int i = 0; i < runs; ++i) {
      for (Stage stage : {Stage::show, Stage::burst}) {
        const std::vector<Request>& requests = rig.play(stage);
        add_run(f, requests, stage == Stage::show);
        if (change_error < 0 && stage == Stage::show) {
          change_error = change_error_samples(requests);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
      }
    }
    const std::string over = "of " + std::to_string(f.return_errors_ms.size()) + " requests in " +
                             counted(static_cast<std::size_t>(runs), "show") + " and " +
                             counted(static_cast<std::size_t>(runs), "burst");
    figures.push_back(measured(returns + "median, " + where, percentile(f.return_errors_ms, 0.5),
                               "ms", kTimerPeriodMs, over, kReturnNote));
    figures.push_back(measured(returns + "99th percentile, " + where,
                               percentile(f.return_errors_ms, 0.99), "ms", kTimerPeriodMs, over,
                               kReturnNote));
    figures.push_back(measured(returns + "worst, " + where, percentile(f.return_errors_ms, 1), "ms",
                               kTimerPeriodMs, over, kReturnNote));
    figures.push_back(measured(label + "tones not joined to the one before, " + where, f.gaps, "",
                               0, "in " + counted(static_cast<std::size_t>(f.runs), "run"),
                               "none"));
    if (clock == PlayerClock::monotonic) {
      const double rate = percentile(f.rates_ppm, 0.5);
      figures.push_back(measured(label + "rate of the returns off the PIT's, " + where,
                                 std::fabs(rate), "ppm", kRateLimitPpm,
                                 "the show's, median of " + std::to_string(f.rates_ppm.size()) +
                                     " fits; residuals' 99th percentile " +
                                     number_text(percentile(f.jitter_ms, 0.99)) + " ms",
                                 "a PC's timer crystal is good to this"));
    }
  }
  if (clock == PlayerClock::monotonic && change_error >= 0) {
    figures.push_back(measured("rendered tone start off its ideal place, worst", change_error,
                               "samples", kChangeLimitSamples, "every tone of the show",
                               "each on its nearest sample"));
  }
  return figures;
}

}  // namespace vballs::bench
