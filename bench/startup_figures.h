#pragma once

#include "bench/figure.h"

namespace vballs::bench {

// The start in a pseudo-terminal, `runs` times: start to the first byte, to
// the title and prompt drawn, and the bytes of the drawing against the
// least that shows that screen.
FigureGroup startup_figures(int runs);

}  // namespace vballs::bench
