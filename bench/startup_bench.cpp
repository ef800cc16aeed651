// The real program's start in a pseudo-terminal: how long until the title
// screen and the prompt are drawn, how many bytes that takes, and how much
// processor time the prompt uses while it waits for a key.
//
//   vballs_startup_bench [RUNS]   (default 9)
//
// Prints the median and the range of each over the runs. The opening beep
// burst comes before the title screen, and its fifth request returns only
// about 168 ms after the first tone starts, so the time from the first
// title glyph to the finished prompt is shown apart. vballs_figures prints
// these with their limits.

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "bench/session_steps.h"
#include "bench/startup_run.h"
#include "bench/statistics.h"

namespace {

namespace bench = vballs::bench;
namespace e2e = vballs::e2e;

struct Run {
  bench::StartupRun startup;
  double wait_cpu_percent = 0;
};

std::optional<Run> one_run() {
  e2e::PtySession session({});
  std::string failure;
  std::optional<bench::StartupRun> startup = bench::watch_startup(session, failure);
  if (!startup) {
    std::fprintf(stderr, "%s", failure.c_str());
    return std::nullopt;
  }
  // The prompt waits for a key for 2 s; the opening beeps end within the
  // first 300 ms, so the measured stretch begins after them.
  bench::keep_reading(session, std::chrono::milliseconds(300));
  std::optional<double> cpu = bench::cpu_percent_over(session, std::chrono::seconds(2));
  if (!cpu) return std::nullopt;
  bench::end_with_break(session);
  return Run{*startup, *cpu};
}

}  // namespace

int main(int argc, char** argv) {
  int runs = argc > 1 ? std::atoi(argv[1]) : 9;
  if (runs < 1) runs = 1;
  std::vector<Run> results;
  for (int i = 0; i < runs; ++i) {
    std::optional<Run> run = one_run();
    if (!run) return 1;
    results.push_back(*run);
  }
  auto column = [&](auto field) {
    std::vector<double> values;
    for (const Run& r : results) values.push_back(field(r));
    return bench::spread_of(values);
  };
  auto line = [](const char* what, bench::Spread s, const char* unit) {
    std::printf("%-44s median %9.2f %-4s (%.2f to %.2f)\n", what, s.median, unit, s.least, s.most);
  };
  std::printf("vballs start-up in an 80x25 pseudo-terminal, %d runs\n", runs);
  line("start to first byte on the terminal",
       column([](const Run& r) { return r.startup.start_to_first_byte_ms; }), "ms");
  line("start to title and prompt drawn",
       column([](const Run& r) { return r.startup.start_to_title_ms; }), "ms");
  line("first title glyph to prompt drawn",
       column([](const Run& r) { return r.startup.first_glyph_to_prompt_ms; }), "ms");
  line("bytes of the terminal's set-up",
       column([](const Run& r) { return static_cast<double>(r.startup.setup_bytes); }), "B");
  line("bytes written to draw title and prompt",
       column([](const Run& r) { return static_cast<double>(r.startup.title_bytes); }), "B");
  line("least bytes that draw that screen",
       column([](const Run& r) { return static_cast<double>(r.startup.least.total()); }), "B");
  line("CPU while the prompt waits 2 s", column([](const Run& r) { return r.wait_cpu_percent; }),
       "%");
  return 0;
}
