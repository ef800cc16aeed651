// The real program's start in a pseudo-terminal: how long until the title
// screen and the prompt are drawn, how many bytes that takes, and how much
// processor time the prompt uses while it waits for a key.
//
//   vballs_startup_bench [RUNS]   (default 9)
//
// Prints the median and the range of each over the runs. Targets: the title
// drawn within 20 ms of the start; the wait under 1% of a core. The opening
// beep burst comes before the title screen, and its third request returns
// only about 168 ms after the first tone starts, so the time from the first
// title glyph to the finished prompt is shown apart.

#include <signal.h>
#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "tests/e2e/pty_session.h"

namespace {

using Clock = std::chrono::steady_clock;
namespace e2e = vballs::e2e;

// Processor time used so far by every thread of the process, in ns, from
// its CPU-time clock; none when that cannot be read.
std::optional<double> cpu_ns(pid_t pid) {
  clockid_t clock{};
  timespec used{};
  if (::clock_getcpuclockid(pid, &clock) != 0 || ::clock_gettime(clock, &used) != 0) {
    return std::nullopt;
  }
  return static_cast<double>(used.tv_sec) * 1e9 + static_cast<double>(used.tv_nsec);
}

bool title_and_prompt_drawn(const e2e::VtermScreen& s) {
  return s.cell(7, 50).glyph == U'\u00A5' && s.cell(12, 37).glyph == U'?' &&
         s.cursor() == e2e::ScreenPos{12, 39};
}

struct Run {
  double start_to_first_byte_ms = 0;
  double start_to_title_ms = 0;
  double first_byte_to_title_ms = 0;
  double first_glyph_to_prompt_ms = 0;
  double bytes = 0;
  double wait_cpu_percent = 0;
};

std::optional<Run> one_run() {
  e2e::PtySession session({});
  if (!session.start()) {
    std::fprintf(stderr, "%s", session.describe().c_str());
    return std::nullopt;
  }
  // The title's first glyph: the screen has been cleared and drawing began.
  if (!session.wait_until([](const e2e::VtermScreen& s) { return s.cell(2, 27).glyph != U' '; })) {
    std::fprintf(stderr, "the title screen did not come:\n%s", session.describe().c_str());
    return std::nullopt;
  }
  Clock::time_point drawing = Clock::now();
  if (!session.wait_until(title_and_prompt_drawn)) {
    std::fprintf(stderr, "the title screen did not come:\n%s", session.describe().c_str());
    return std::nullopt;
  }
  Clock::time_point drawn = Clock::now();
  Run run;
  auto ms = [](Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); };
  run.start_to_title_ms = ms(drawn - session.started_at());
  run.start_to_first_byte_ms = ms(session.first_output_at() - session.started_at());
  run.first_byte_to_title_ms = ms(drawn - session.first_output_at());
  run.first_glyph_to_prompt_ms = ms(drawn - drawing);
  run.bytes = static_cast<double>(session.terminal_bytes());

  // The prompt waits for a key for 2 s; the opening beeps end within the
  // first 300 ms, so the measured stretch begins after them.
  session.wait_until([](const e2e::VtermScreen&) { return false; }, std::chrono::milliseconds(300));
  std::optional<double> before = cpu_ns(session.pid());
  Clock::time_point from = Clock::now();
  session.wait_until([](const e2e::VtermScreen&) { return false; }, std::chrono::seconds(2));
  std::optional<double> after = cpu_ns(session.pid());
  double wall_ns = std::chrono::duration<double, std::nano>(Clock::now() - from).count();
  if (!before || !after) return std::nullopt;
  run.wait_cpu_percent = 100.0 * (*after - *before) / wall_ns;

  session.type("\x03");
  session.wait_for_text("Hit any key");
  session.type("x");
  session.wait_exit();
  return run;
}

struct Spread {
  double median, low, high;
};

Spread spread(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  std::size_t n = values.size();
  double median = n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
  return {median, values.front(), values.back()};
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
  auto column = [&](double Run::*field) {
    std::vector<double> values;
    for (const Run& r : results) values.push_back(r.*field);
    return spread(values);
  };
  auto line = [](const char* what, Spread s, const char* unit, const char* target) {
    std::printf("%-44s median %9.2f %-4s (%.2f to %.2f)%s\n", what, s.median, unit, s.low, s.high,
                target);
  };
  std::printf("vballs start-up in an 80x25 pseudo-terminal, %d runs\n", runs);
  line("start to first byte on the terminal", column(&Run::start_to_first_byte_ms), "ms", "");
  line("start to title and prompt drawn", column(&Run::start_to_title_ms), "ms", "  target: 20 ms");
  line("first byte to title and prompt drawn", column(&Run::first_byte_to_title_ms), "ms", "");
  line("first title glyph to prompt drawn", column(&Run::first_glyph_to_prompt_ms), "ms", "");
  line("bytes written to draw title and prompt", column(&Run::bytes), "B", "");
  line("CPU while the prompt waits 2 s", column(&Run::wait_cpu_percent), "%",
       "  target: under 1% of a core");
  return 0;
}
