#include "bench/waiting_figures.h"

#include <chrono>

#include "bench/figure_table.h"
#include "bench/road_run.h"
#include "bench/session_steps.h"
#include "bench/statistics.h"

namespace vballs::bench {
namespace {

constexpr auto kWait = std::chrono::seconds(5);
constexpr double kLimitPercent = 1;
constexpr const char* kLimitNote = "of a core; the DOS original spun at 100%";

}  // namespace

std::vector<Figure> waiting_figures(const std::vector<std::string>& environment,
                                    const std::string& label, int runs) {
  const std::string at_prompt = "CPU while the prompt waits 5 s" + label;
  const std::string at_gate = "CPU while the key gate waits 5 s" + label;
  std::vector<double> prompt_percent, gate_percent;
  for (int i = 0; i < runs; ++i) {
    RoadRun road({.environment = environment});
    std::optional<double> prompt, gate;
    if (road.start()) {
      // The opening beeps sound for 283 ms from the start: the wait is
      // measured after them.
      keep_reading(road.session(), std::chrono::milliseconds(300));
      prompt = cpu_percent_over(road.session(), kWait);
    }
    if (prompt && road.answer() && road.wait_for_gate()) {
      // The show's last three tones sound while the gate's line is written.
      keep_reading(road.session(), std::chrono::milliseconds(100));
      gate = cpu_percent_over(road.session(), kWait);
    }
    if (!gate || !road.pass_gate_and_finish()) {
      const std::string why =
          road.failure().empty() ? "the process's CPU clock cannot be read" : road.failure();
      return {unmeasured(at_prompt, "%", kLimitPercent, why, Outcome::failed),
              unmeasured(at_gate, "%", kLimitPercent, why, Outcome::failed)};
    }
    prompt_percent.push_back(*prompt);
    gate_percent.push_back(*gate);
  }
  auto note = [](const Spread& s) {
    return "median of " + counted(s.count, "run") + ", " + number_text(s.least) + " to " +
           number_text(s.most) + "%";
  };
  const Spread prompt = spread_of(prompt_percent);
  const Spread gate = spread_of(gate_percent);
  return {measured(at_prompt, prompt.median, "%", kLimitPercent, note(prompt), kLimitNote),
          measured(at_gate, gate.median, "%", kLimitPercent, note(gate), kLimitNote)};
}

}  // namespace vballs::bench
