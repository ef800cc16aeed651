#pragma once

#include <string>
#include <vector>

#include "bench/figure.h"

namespace vballs::bench {

enum class PlayerClock {
  monotonic,  // no sound device: the player keeps the PIT's time on the monotonic clock
  device,     // a sound device's sample clock, SDL's driver as the environment names it
};

// The tone player's fidelity (tone_fidelity_runs.h) over `runs` runs of the
// sound show and of the opening burst, with no other load and with every
// processor kept busy by other processes. `label` goes before each
// figure's name ("on the device clock, "). The rate and the rendered boundaries are measured on the
// monotonic clock only: on a device's clock the player follows the device.
std::vector<Figure> tone_figures(PlayerClock clock, int runs, const std::string& label);

}  // namespace vballs::bench
