#pragma once

// VBALLS.COM's text page against the POSIX build's terminal, cell for cell:
// every glyph (code page 437) and every attribute byte, blinking included.
// Of a space, which shows only its background, the terminal is sent only
// that (the centring spaces of the texts fall on the clear's blanks), so
// there the foreground is not compared.

#include <string>

#include "tests/dos/dos_game.h"
#include "tests/support/vterm_screen.h"

namespace vballs::dos_test {

// One line per cell that differs; empty when the screens are equal.
std::string differences(const DumpedScreen& dos, const test_support::VtermScreen& posix);

}  // namespace vballs::dos_test
