#pragma once

#include "bench/figure.h"

namespace vballs::bench {

// Ctrl+Break during the sound show: SIGINT sent to the real program at
// `runs` moments spread over the show, and the time until "*Break*" is on
// its terminal, read through the harness; against one timer period.
FigureGroup break_figures(int runs);

// Ctrl+Break while the settings file's first line is copied, a line of
// 5 GiB of NULs in a sparse file: SIGINT sent once the launcher has read
// from 1 MiB to 1 GiB of it, over `runs` runs, and the time until "*Break*"
// is on its terminal; against a tenth of a second.
FigureGroup long_line_break_figures(int runs);

}  // namespace vballs::bench
