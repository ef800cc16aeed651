#include "bench/command_figures.h"

#include <string>
#include <vector>

#include "bench/figure_table.h"
#include "bench/road_run.h"
#include "bench/statistics.h"
#include "tests/e2e/pty_session.h"

namespace vballs::bench {
namespace {

constexpr double kLimitMs = 5;

Figure overhead(const std::string& what, const RoadOptions& options, int runs) {
  std::vector<double> launcher, script;
  std::string failure;
  for (int i = 0; i < runs; ++i) {
    RoadRun road(options);
    if (!road.start() || !road.answer() || !road.wait_for_gate() || !road.pass_gate_and_finish()) {
      return unmeasured(what, "ms", kLimitMs, road.failure(), Outcome::failed);
    }
    for (double ms : command_cycles_ms(road.interpreter().commands())) launcher.push_back(ms);
    std::optional<std::vector<CommandRun>> by_script = run_commands_by_script(options, failure);
    if (!by_script) return unmeasured(what, "ms", kLimitMs, failure, Outcome::failed);
    for (double ms : command_cycles_ms(*by_script)) script.push_back(ms);
  }
  const Spread ours = spread_of(launcher);
  const Spread plain = spread_of(script);
  return measured(what, ours.median - plain.median, "ms", kLimitMs,
                  "a command's cycle " + number_text(ours.median) + " ms, " +
                      number_text(ours.least) + " to " + number_text(ours.most) +
                      ", against /bin/sh's " + number_text(plain.median) + " ms, " +
                      number_text(plain.least) + " to " + number_text(plain.most) +
                      "; medians of " + std::to_string(ours.count) + " cycles each",
                  "a command, on top of the script's cycle");
}

}  // namespace

FigureGroup command_figures(int runs) {
  FigureGroup group{"The ten commands, against a shell script that runs them"};
  group.figures.push_back(overhead("added to each command, interpreter doing nothing", {}, runs));
  group.figures.push_back(overhead("added to each command, through vballs-shell",
                                   {.inner_interpreter = e2e::vballs_shell_program()}, runs));
  return group;
}

}  // namespace vballs::bench
