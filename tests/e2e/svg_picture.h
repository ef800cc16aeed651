#pragma once

// A picture of the screen as an SVG file: every cell in its colours and its
// glyph, in the VGA palette and the proportions of a 9x16 text cell, the
// blinking cells blinking and the cursor where the terminal shows it.

#include <string>

#include "tests/support/vterm_screen.h"

namespace vballs::e2e {

// The screen reader of the shared test support.
using test_support::VtermScreen;

// The SVG document of the screen as it stands; `title` names it.
std::string svg_picture(const VtermScreen& screen, const std::string& title);

}  // namespace vballs::e2e
