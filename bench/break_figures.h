#pragma once

#include "bench/figure.h"

namespace vballs::bench {

// Ctrl+Break during the sound show: SIGINT sent to the real program at
// `runs` moments spread over the show, and the time until "*Break*" is on
// its terminal, read through the harness; against one timer period.
FigureGroup break_figures(int runs);

}  // namespace vballs::bench
