#pragma once

#include "bench/figure.h"

namespace vballs::bench {

// vballs's peak resident memory over whole runs (`runs` of them, through
// the stand-in interpreter), and the sizes of the programs: vballs and
// vballs-shell as they are loaded, VBALLS.COM as its file, against its
// 48 KiB limit.
FigureGroup size_figures(int runs);

}  // namespace vballs::bench
