#pragma once

// The timed stand-in interpreter (timed_interpreter.cpp) as a run's command
// interpreter: where it lies, what it is told through the environment, and
// the commands it logged.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace vballs::bench {

// The monotonic clock's nanoseconds, which the stand-in logs, as this
// process's steady clock (with libstdc++ on Linux, the same clock), and back.
std::chrono::steady_clock::time_point steady_time_of(std::int64_t monotonic_ns);
std::int64_t monotonic_ns_of(std::chrono::steady_clock::time_point time);

// One command as the stand-in saw it, on the monotonic clock.
struct CommandRun {
  std::int64_t start_ns = 0;
  std::int64_t end_ns = 0;
  double parent_peak_kib = 0;  // the caller's peak resident memory by then
  std::string line;
};

struct TimedInterpreter {
  std::filesystem::path program;  // the stand-in
  std::filesystem::path log;
  // The interpreter it hands each command to; none: it does nothing.
  std::optional<std::filesystem::path> inner;

  TimedInterpreter(const std::filesystem::path& log_file,
                   std::optional<std::filesystem::path> inner_interpreter);
  // The environment entries that tell it where to log and what to run.
  std::vector<std::string> environment() const;
  // The commands logged so far, in their order.
  std::vector<CommandRun> commands() const;
  std::size_t command_count() const;
};

// How long each cycle of one command took, from the end of the command
// before it to its own end, in ms: the caller's work between the two and the
// command's start, run and end. Only commands that follow one another
// directly count (2 and 3 after the settings' rewrite, 5 to 10 after the key
// gate); the sound show and the key gate lie between 3 and 4.
std::vector<double> command_cycles_ms(const std::vector<CommandRun>& commands);

}  // namespace vballs::bench
