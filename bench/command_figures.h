#pragma once

#include "bench/figure.h"

namespace vballs::bench {

// The time the launcher adds around each of its ten commands (the spawn,
// the terminal's hand-over and take-back with its cursor report, the
// speaker's release and return) on top of a shell script that runs the same
// ten command lines through the same interpreter: a stand-in that does
// nothing, which leaves the callers' own costs alone, and vballs-shell
// (with a game that ends at once). `runs` runs of each, interleaved;
// medians of every cycle; against 5 ms a command.
FigureGroup command_figures(int runs);

}  // namespace vballs::bench
