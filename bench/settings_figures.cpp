/*
 * Times a program's first step after Enter on three settings files, an ordinary one, a very big
 * one and one with a very long line, and takes its peak memory at that point. The ordinary file is
 * measured first, because the limits of the others are built from its median time and its worst
 * peak. Each case goes through the same measuring loop, which starts the program anew for every
 * run and stops at the first failure. Its results then become one time figure and one memory
 * figure a case.
 */
#include "bench/settings_figures.h"

#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench/figure_table.h"
#include "bench/road_run.h"
#include "bench/statistics.h"
#include "tests/support/scratch_dir.h"

namespace vballs::bench {
namespace {

namespace fs = std::filesystem;

constexpr double kOrdinaryLimitMs = 20;
// A file the launcher reads 88 lines of takes as long as any other, give or
// take the system's noise.
constexpr double kSizeSlackMs = 10;
// A line copied whole may take its time, but not so long that the player
// takes the pause after Enter for a hang.
constexpr double kLongLineLimitMs = 1000;
// Memory that does not grow with the file: the ordinary run's peak, give or
// take what the system's allocator and page tables vary by.
constexpr double kMemorySlackKib = 1024;

constexpr std::size_t kBigFileBytes = 100'000'000;
constexpr std::size_t kLongLineBytes = 10'000'000;

std::string setting_line(std::size_t n) {
  return "SETTING" + std::to_string(n) + " = " + std::to_string(n * 3) + "\r\n";
}

void write_big_settings(const fs::path& file) {
  std::ofstream out(file, std::ios::binary);
  std::string block;
  std::size_t written = 0;
  // The count grows only when a block is flushed, and the flush empties the block, so the loop
  // cannot end with lines still unwritten. The file comes out a little over the target, in whole
  // blocks.
  for (std::size_t n = 1; written < kBigFileBytes; ++n) {
    block += setting_line(n);
    // Blocks of about 1 MiB keep the benchmark from holding the whole file in memory.
    if (block.size() >= 1 << 20) {
      out << block;
      written += block.size();
      block.clear();
    }
  }
}

void write_long_line_settings(const fs::path& file) {
  std::ofstream out(file, std::ios::binary);
  // The text before the filler is 10 characters long, so the line is exactly kLongLineBytes
  // without its CR LF.
  out << "COMMENT = " << std::string(kLongLineBytes - 10, 'x') << "\r\n";
  // Counting from 2 makes 100 lines in all, with the long one as the first.
  for (std::size_t n = 2; n <= 100; ++n) out << setting_line(n);
}

// The settings file by whatever case its name has in the directory.
fs::path settings_in(const fs::path& dir) {
  // File names are case-sensitive here, so opening a fixed spelling could create a second file
  // beside the one already there.
  for (const fs::directory_entry& entry : fs::directory_iterator(dir)) {
    std::string name = entry.path().filename().string();
    std::transform(name.begin(), name.end(), name.begin(), ::tolower);
    if (name == "user.txt") return entry.path();
  }
  return dir / "user.txt";
}

// What a series of runs gave, one entry a run in each vector. With a failure set, the vectors may
// hold only the runs before it, so callers test failure first.
struct Rewrite {
  std::vector<double> ms;
  std::vector<double> peak_kib;
  std::uintmax_t copy_bytes = 0;  // user.tmp after the last run
  std::string failure;
};

Rewrite measure_rewrites(const fs::path& dir, int runs) {
  Rewrite rewrite;
  // The copy is looked for in the directory of the settings file itself.
  const fs::path copy = settings_in(dir).parent_path() / "user.tmp";
  for (int i = 0; i < runs; ++i) {
    // The stand-in renames nothing: the copy of the run before is still there.
    std::error_code ignored;
    fs::remove(copy, ignored);
    RoadRun road({.game_dir = dir});
    if (!road.start() || !road.answer() || !road.wait_for_commands(1)) {
      rewrite.failure = road.failure();
      return rewrite;
    }
    // Only the first command counts: its start marks the end of the rewrite, and the peak it
    // carries is the launcher's up to then.
    const CommandRun first = road.interpreter().commands().front();
    const std::int64_t answered_ns = monotonic_ns_of(road.answered_at());
    // Both moments are on the monotonic clock in ns, so 7,500,000 ns between them becomes 7.5 ms.
    rewrite.ms.push_back(static_cast<double>(first.start_ns - answered_ns) / 1e6);
    rewrite.peak_kib.push_back(first.parent_peak_kib);
    // The run is still taken to its end after the measurement, and one that does not finish fails
    // the whole series.
    if (!road.wait_for_gate() || !road.pass_gate_and_finish()) {
      rewrite.failure = road.failure();
      return rewrite;
    }
    rewrite.copy_bytes = fs::file_size(copy, ignored);
  }
  return rewrite;
}

std::string runs_note(const Spread& s, const char* unit) {
  return "median of " + counted(s.count, "run") + ", " + number_text(s.least) + " to " +
         number_text(s.most) + " " + unit;
}

std::string worst_note(const Spread& kib) {
  return "the worst of " + counted(kib.count, "run") + "; the least " + number_text(kib.least) +
         " KiB";
}

}  // namespace

FigureGroup settings_figures(int runs) {
  FigureGroup group{"The settings file's rewrite, from Enter to the first command"};
  test_support::ScratchDir scratch("vballs-figures-settings-");
  const fs::path ordinary = scratch.subdir("ordinary");
  const fs::path big = scratch.subdir("big");
  const fs::path long_line = scratch.subdir("long-line");
  // The directories are made before the two special files are written, so that settings_in can
  // find a settings file there and the writers replace it.
  for (const fs::path& dir : {ordinary, big, long_line}) make_quick_game_dir(dir);
  write_big_settings(settings_in(big));
  write_long_line_settings(settings_in(long_line));

  const Rewrite base = measure_rewrites(ordinary, runs);
  // Without the ordinary file's numbers the other cases have no limits to be held to, so the group
  // ends here with this one figure.
  if (!base.failure.empty()) {
    group.figures.push_back(unmeasured("ordinary file of 100 lines", "ms", kOrdinaryLimitMs,
                                       base.failure, Outcome::failed));
    return group;
  }
  const Spread base_ms = spread_of(base.ms);
  const Spread base_kib = spread_of(base.peak_kib);
  group.figures.push_back(measured("ordinary file of 100 lines", base_ms.median, "ms",
                                   kOrdinaryLimitMs, runs_note(base_ms, "ms"),
                                   "a step the player does not notice before the show"));
  group.figures.push_back(measured("peak resident memory by then, ordinary file",
                                   base_kib.most / 1024, "MiB", 16, worst_note(base_kib),
                                   "as for a whole run"));

  struct Case {
    const char* name;
    // A reference to one of the paths above, which outlive the table.
    const fs::path& dir;
    double limit_ms;
    std::string limit_note;
  };
  const Case cases[] = {
      {"file of 100 MB", big, base_ms.median + kSizeSlackMs,
       "the ordinary file's median + 10 ms: only 88 lines are read"},
      {"file whose first line is 10 MB", long_line, kLongLineLimitMs,
       "the line is copied whole, but the pause after Enter must not look like a hang"},
  };
  // Peaks are in KiB and the figure is in MiB: a worst ordinary peak of 8192 KiB gives (8192 +
  // 1024) / 1024 = 9 MiB.
  const double memory_limit = (base_kib.most + kMemorySlackKib) / 1024;
  for (const Case& c : cases) {
    const Rewrite r = measure_rewrites(c.dir, runs);
    const std::string memory_what = std::string("peak resident memory by then, ") + c.name;
    if (!r.failure.empty()) {
      group.figures.push_back(unmeasured(c.name, "ms", c.limit_ms, r.failure, Outcome::failed));
      group.figures.push_back(
          unmeasured(memory_what, "MiB", memory_limit, r.failure, Outcome::failed));
      // One failed case still gets both its rows, and the next case is measured all the same.
      continue;
    }
    const Spread ms = spread_of(r.ms);
    const Spread kib = spread_of(r.peak_kib);
    group.figures.push_back(measured(c.name, ms.median, "ms", c.limit_ms,
                                     runs_note(ms, "ms") + "; user.tmp " +
                                         number_text(static_cast<double>(r.copy_bytes)) +
                                         " B after",
                                     c.limit_note));
    // Time is judged by its median, which one slow run hardly moves, but memory by its worst run,
    // as a single high peak already shows growth.
    group.figures.push_back(measured(memory_what, kib.most / 1024, "MiB", memory_limit,
                                     worst_note(kib),
                                     "the ordinary file's worst + 1 MiB: independent of the file"));
  }
  return group;
}

}  // namespace vballs::bench
