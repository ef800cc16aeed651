// The speaker as a real sound server hears it, for each server installed
// (PulseAudio; PipeWire with its PulseAudio service), each started privately
// with a pipe sink paced by the system clock (what is measured:
// server_figures.h):
//
//   vballs_sound_on_server [RUNS]   (default 9)
//
// Each figure is printed with its limit. Exits 1 when a figure is over its
// limit or cannot be measured on a server that is installed.

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "bench/figure_table.h"
#include "bench/server_figures.h"
#include "tests/audio/sound_server.h"

int main(int argc, char** argv) {
  namespace audio = vballs::audio;
  namespace bench = vballs::bench;
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 9;
  std::vector<bench::FigureGroup> groups;
  for (audio::ServerKind kind : {audio::ServerKind::pulseaudio, audio::ServerKind::pipewire}) {
    bench::FigureGroup group{bench::server_title(kind) + ", " + std::to_string(runs) + " runs"};
    if (std::string missing = audio::missing_packages(kind); !missing.empty()) {
      group.figures.push_back(
          bench::unmeasured("the speaker on this server", "", 0, "not installed: " + missing));
    } else if (audio::SoundServer server(kind); !server.ready()) {
      group.figures.push_back(bench::unmeasured("the speaker on this server", "", 0,
                                                server.failure(), bench::Outcome::failed));
    } else {
      group.figures = bench::heard_on_server(server, runs);
    }
    bench::print_plain(stdout, group);
    groups.push_back(group);
  }
  const bench::Tally tally = bench::tally_of(groups);
  return tally.over == 0 && tally.failed == 0 ? 0 : 1;
}
