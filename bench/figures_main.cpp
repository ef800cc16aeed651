// Every figure of vballs in one run, each beside its limit and its ratio to
// it, then the same as the table of docs/figures.md, with the machine they came from:
//
//   vballs_figures [--runs N] [--only PART]... [--markdown FILE]
//
// N runs of each measurement (default 9; fewer for a quick look); PART one
// of the groups, to measure only those (see usage()); FILE gets the
// Markdown table alone, as tools/write-figures.sh puts it in docs/figures.md.
//
// The program is driven from outside, as a player and the system would
// drive it: the built vballs in a pseudo-terminal read through libvterm,
// its game directory on disk, a timed stand-in interpreter named by
// COMSPEC, private sound servers whose pipe sinks record what they play.
// Only the tone player's fidelity runs the player's own code in this
// process. A figure that needs a missing tool says "not measured" and why.
// Exits 1 when a figure is over its limit or a run did not give its figure,
// 0 otherwise. Takes a few minutes; run it on a quiet machine.

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bench/break_figures.h"
#include "bench/command_figures.h"
#include "bench/figure_table.h"
#include "bench/machine.h"
#include "bench/server_figures.h"
#include "bench/settings_figures.h"
#include "bench/size_figures.h"
#include "bench/startup_figures.h"
#include "bench/tone_figures.h"
#include "bench/waiting_figures.h"
#include "tests/audio/sound_server.h"
#include "tests/support/scoped_environment.h"

namespace {

namespace audio = vballs::audio;
namespace bench = vballs::bench;

std::vector<bench::FigureGroup> groups;

void add(bench::FigureGroup group) {
  bench::print_plain(stdout, group);
  groups.push_back(std::move(group));
}

bench::FigureGroup server_group(audio::ServerKind kind, int runs, int waits) {
  bench::FigureGroup group{"The speaker on " + bench::server_title(kind) +
                           ", a pipe sink paced by the system clock"};
  const std::string label = std::string(" (") + audio::name_of(kind) + ")";
  if (std::string missing = audio::missing_packages(kind); !missing.empty()) {
    group.figures.push_back(
        bench::unmeasured("every figure on " + std::string(audio::name_of(kind)), "", 0,
                          "not installed: " + missing));
    return group;
  }
  audio::SoundServer server(kind);
  if (!server.ready()) {
    group.figures.push_back(
        bench::unmeasured("every figure on " + std::string(audio::name_of(kind)), "", 0,
                          server.failure(), bench::Outcome::failed));
    return group;
  }
  group.figures = bench::heard_on_server(server, runs);
  {
    vballs::test_support::ScopedEnvironment client(server.client_environment());
    for (bench::Figure& f :
         bench::tone_figures(bench::PlayerClock::device, runs, "on the device clock, ")) {
      group.figures.push_back(std::move(f));
    }
  }
  for (bench::Figure& f : bench::waiting_figures(server.client_environment(), label, waits)) {
    group.figures.push_back(std::move(f));
  }
  return group;
}

int usage() {
  std::fprintf(stderr,
               "usage: vballs_figures [--runs N] [--only PART]... [--markdown FILE]\n"
               "PART: startup, waiting, break, commands, settings, sizes, tones, pulseaudio,\n"
               "      pipewire\n");
  return 2;
}

std::vector<std::string> chosen;

bool wanted(const char* part) {
  return chosen.empty() || std::find(chosen.begin(), chosen.end(), part) != chosen.end();
}

}  // namespace

int main(int argc, char** argv) {
  int runs = 9;
  std::string markdown;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--runs") == 0 && i + 1 < argc) {
      runs = std::max(1, std::atoi(argv[++i]));
    } else if (std::strcmp(argv[i], "--only") == 0 && i + 1 < argc) {
      chosen.emplace_back(argv[++i]);
    } else if (std::strcmp(argv[i], "--markdown") == 0 && i + 1 < argc) {
      markdown = argv[++i];
    } else {
      return usage();
    }
  }
  const std::string machine = bench::machine_description();
  std::printf("vballs figures on %s\n", machine.c_str());
  std::printf("each figure: its value, its limit, the value over the limit, its verdict\n");
  std::fflush(stdout);

  // The waits, the settings files and the whole runs take seconds each.
  const int waits = std::max(1, runs / 3);
  if (wanted("startup")) add(bench::startup_figures(runs));
  if (wanted("waiting")) {
    add({"Waiting for a key, no sound device", bench::waiting_figures({}, "", waits)});
  }
  if (wanted("break")) {
    add(bench::break_figures(runs));
    add(bench::long_line_break_figures(runs));
  }
  if (wanted("commands")) add(bench::command_figures(runs));
  if (wanted("settings")) add(bench::settings_figures(waits));
  if (wanted("sizes")) add(bench::size_figures(waits));
  if (wanted("tones")) {
    add({"The tone player in real time, on the monotonic clock (no sound device)",
         bench::tone_figures(bench::PlayerClock::monotonic, 2 * runs, "")});
  }
  if (wanted("pulseaudio")) add(server_group(audio::ServerKind::pulseaudio, runs, waits));
  if (wanted("pipewire")) add(server_group(audio::ServerKind::pipewire, runs, waits));

  const bench::Tally tally = bench::tally_of(groups);
  std::printf("\n%d over their limits, %d failed, %d not measured\n", tally.over, tally.failed,
              tally.not_measured);
  std::printf("\nThe table of docs/figures.md:\n\n");
  bench::print_markdown(stdout, groups, machine);
  if (!markdown.empty() && !bench::write_markdown(markdown, groups, machine)) {
    std::fprintf(stderr, "vballs_figures: cannot write %s\n", markdown.c_str());
    return 2;
  }
  return tally.over == 0 && tally.failed == 0 ? 0 : 1;
}
