#pragma once

#include "host/host.h"

namespace vballs::launcher {

// The whole run, from the opening beeps to the end of the run.
[[noreturn]] void run_launch_sequence(host::Host& h);

}  // namespace vballs::launcher
