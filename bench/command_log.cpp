#include "bench/command_log.h"

#include <fstream>
#include <sstream>

namespace vballs::bench {

namespace fs = std::filesystem;

std::chrono::steady_clock::time_point steady_time_of(std::int64_t monotonic_ns) {
  using Clock = std::chrono::steady_clock;
  return Clock::time_point(
      std::chrono::duration_cast<Clock::duration>(std::chrono::nanoseconds(monotonic_ns)));
}

std::int64_t monotonic_ns_of(std::chrono::steady_clock::time_point time) {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(time.time_since_epoch()).count();
}

TimedInterpreter::TimedInterpreter(const fs::path& log_file,
                                   std::optional<fs::path> inner_interpreter)
    : program(VBALLS_FIGURES_TIMED_INTERPRETER),
      log(log_file),
      inner(std::move(inner_interpreter)) {}

std::vector<std::string> TimedInterpreter::environment() const {
  std::vector<std::string> entries{"VBALLS_FIGURES_LOG=" + log.string()};
  entries.push_back("VBALLS_FIGURES_INTERPRETER=" + (inner ? inner->string() : std::string()));
  return entries;
}

std::vector<CommandRun> TimedInterpreter::commands() const {
  std::vector<CommandRun> runs;
  std::ifstream in(log);
  std::string text;
  while (std::getline(in, text)) {
    std::istringstream fields(text);
    CommandRun run;
    if (!(fields >> run.start_ns >> run.end_ns >> run.parent_peak_kib)) continue;
    std::getline(fields >> std::ws, run.line);
    runs.push_back(run);
  }
  return runs;
}

std::size_t TimedInterpreter::command_count() const {
  std::ifstream in(log);
  std::size_t lines = 0;
  std::string text;
  while (std::getline(in, text)) ++lines;
  return lines;
}

std::vector<double> command_cycles_ms(const std::vector<CommandRun>& commands) {
  std::vector<double> cycles;
  for (std::size_t i = 1; i < commands.size() && i < 10; ++i) {
    if (i == 3) continue;  // the show and the gate lie before the fourth
    cycles.push_back(static_cast<double>(commands[i].end_ns - commands[i - 1].end_ns) / 1e6);
  }
  return cycles;
}

}  // namespace vballs::bench
