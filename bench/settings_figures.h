#pragma once

#include "bench/figure.h"

namespace vballs::bench {

// The settings file's rewrite, from Enter at the prompt to the first
// command's start, and vballs's peak resident memory by then, for the
// ordinary settings file of the harness, one of 100 MB (only its first 88
// lines are read, so neither may grow with it) and one whose first line is
// 10 MB long (lines are read whole and copied whole: the time grows with
// it, the memory may not). `runs` runs of each.
FigureGroup settings_figures(int runs);

}  // namespace vballs::bench
