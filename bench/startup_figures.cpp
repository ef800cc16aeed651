/*
 * Starts the program afresh in its own pseudo-terminal for each run, gathers times and byte
 * counts, and turns them into three figures with limits. All runs must succeed: a single failure
 * ends the loop and replaces every figure with an unmeasured one. The time limits are constants,
 * while the byte limit comes from the least drawing worked out for the screen itself.
 */
#include "bench/startup_figures.h"

#include <string>
#include <vector>

#include "bench/figure_limits.h"
#include "bench/figure_table.h"
#include "bench/session_steps.h"
#include "bench/startup_run.h"
#include "bench/statistics.h"

namespace vballs::bench {
namespace {

// The opening burst's fifth request returns 98 timer periods after its
// first tone starts; the title follows it.
constexpr double kBeepsMs = 98 * kTimerPeriodMs;
// What the program may take of its own on top: before its first byte, and
// before the title once the fifth request has returned.
constexpr double kOwnStartMs = 20;

std::string spread_note(const Spread& s, const char* unit) {
  return "median of " + counted(s.count, "run") + ", " + number_text(s.least) + " to " +
         number_text(s.most) + " " + unit;
}

}  // namespace

FigureGroup startup_figures(int runs) {
  FigureGroup group{"Start-up, in an 80x25 pseudo-terminal"};
  std::vector<double> first_byte, title, title_bytes, setup_bytes;
  LeastDrawing least;
  std::string failure;
  for (int i = 0; i < runs; ++i) {
    e2e::PtySession session({});
    std::optional<StartupRun> run = watch_startup(session, failure);
    // Leaves the failure text set for the rows below, and the vectors shorter than runs.
    if (!run) break;
    // The run's numbers are already taken by now, so how the program ends does not affect them.
    end_with_break(session);
    first_byte.push_back(run->start_to_first_byte_ms);
    title.push_back(run->start_to_title_ms);
    title_bytes.push_back(static_cast<double>(run->title_bytes));
    setup_bytes.push_back(static_cast<double>(run->setup_bytes));
    // Each run overwrites this, so the limit and its note come from the last run.
    least = run->least;
  }
  // Eight good runs out of nine are not enough: the medians would rest on fewer runs than were
  // asked for.
  if (title.size() < static_cast<std::size_t>(runs)) {
    for (const char* what :
         {"start to the first byte on the terminal", "start to the title and prompt drawn",
          "bytes that draw the title and prompt"}) {
      group.figures.push_back(unmeasured(what, "", 0, failure, Outcome::failed));
    }
    return group;
  }
  const Spread first = spread_of(first_byte);
  group.figures.push_back(measured("start to the first byte on the terminal", first.median, "ms",
                                   kOwnStartMs, spread_note(first, "ms"),
                                   "the program's own start, up to its terminal's set-up"));
  const Spread drawn = spread_of(title);
  // With the beeps at about 168 ms, the limit is about 188 ms.
  group.figures.push_back(measured(
      "start to the title and prompt drawn", drawn.median, "ms", kBeepsMs + kOwnStartMs,
      spread_note(drawn, "ms"), "the opening beeps' 98 timer periods, which come first, + 20 ms"));
  const Spread bytes = spread_of(title_bytes);
  // The limit has no slack: one byte more than the least drawing in the median is over it. The
  // set-up bytes are only told in the note.
  group.figures.push_back(measured(
      "bytes that draw the title and prompt", bytes.median, "B", static_cast<double>(least.total()),
      "median of " + counted(bytes.count, "run") + "; the terminal's set-up before them " +
          number_text(spread_of(setup_bytes).median) + " B",
      "their visible text, " + std::to_string(least.text_bytes) + " B, and colour changes, " +
          std::to_string(least.colour_bytes) + " B, with the clear and a cursor placement a row, " +
          std::to_string(least.placing_bytes) + " B"));
  return group;
}

}  // namespace vballs::bench
