#pragma once

// Whether DOSBox can run here at all, for the tests that hand it the demo
// game: headless, without a display or a sound card.

#include <string>

#include "tests/support/scratch_dir.h"

namespace vballs::e2e {

// Empty when DOSBox starts and ends here, else why not. Runs it once, with
// its home in `scratch`.
std::string why_dosbox_cannot_start(const test_support::ScratchDir& scratch);

}  // namespace vballs::e2e
