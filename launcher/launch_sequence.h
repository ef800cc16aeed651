#pragma once

#include "host/host.h"
#include "launcher/shared_variables.h"

namespace vballs::launcher {

// The whole run, from the opening beeps to the end of the run. `v` starts
// as a fresh SharedVariables and is the stages' for the whole run.
[[noreturn]] void run_launch_sequence(host::Host& h, SharedVariables& v);

}  // namespace vballs::launcher
