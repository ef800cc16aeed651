#pragma once

#include <string>
#include <vector>

#include "bench/figure.h"

namespace vballs::bench {

// The processor time vballs uses while it waits 5 s for a key at the prompt
// and at the key gate, the median of `runs` runs, against 1% of a core (the
// DOS original spun at 100%). `environment` chooses the sound device (none:
// the harness's, SDL's dummy driver); `label` names it in the figures.
std::vector<Figure> waiting_figures(const std::vector<std::string>& environment,
                                    const std::string& label, int runs);

}  // namespace vballs::bench
