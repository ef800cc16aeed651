#pragma once

// The least a terminal must be sent to show a screen that was drawn on a
// cleared one: the clear, for each row a cursor placement at its first
// visible cell and its text from there to its last visible cell, in UTF-8,
// and a colour change wherever a visible cell's colour is not the one
// before it, each as the shortest ANSI sequence that does it. Blank cells
// before a row's first visible one are never sent: the clear blanked them.
// The cursor ends where the screen has it, placed there when the text does
// not leave it there; its shape and visibility are not counted.

#include <cstddef>

#include "tests/support/vterm_screen.h"

namespace vballs::bench {

struct LeastDrawing {
  std::size_t text_bytes = 0;     // the rows' visible text
  std::size_t colour_bytes = 0;   // the colour changes
  std::size_t placing_bytes = 0;  // the clear and the cursor placements
  std::size_t total() const { return text_bytes + colour_bytes + placing_bytes; }
};

LeastDrawing least_drawing_of(const test_support::VtermScreen& screen);

}  // namespace vballs::bench
