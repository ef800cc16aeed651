#pragma once

// Whether DOSBox runs here headless, as every test that hands it a program
// runs it: SDL's dummy video and audio drivers, no display, no sound card.

#include <string>

namespace vballs::test_support {

// Empty when DOSBox starts and ends here so, else why not (not installed,
// failed to start, or did not end). Runs it once per test program, with a
// HOME of its own, so that the player's own settings do not count.
const std::string& why_dosbox_cannot_run();

}  // namespace vballs::test_support
