#pragma once

// The real program's start in a pseudo-terminal, up to the title screen and
// the prompt drawn: when its first byte came, when the drawing was done, and
// how many bytes the drawing took against the least that shows that screen.

#include <cstddef>
#include <optional>
#include <string>

#include "bench/least_drawing.h"
#include "tests/e2e/pty_session.h"

namespace vballs::bench {

struct StartupRun {
  double start_to_first_byte_ms = 0;
  double start_to_title_ms = 0;         // the title and the prompt drawn
  double first_glyph_to_prompt_ms = 0;  // the drawing itself
  // The bytes of the reads that drew the title and the prompt, and those of
  // the program's start before them (its terminal set-up).
  std::size_t title_bytes = 0;
  std::size_t setup_bytes = 0;
  LeastDrawing least;
};

// Starts the session and reads until the title and the prompt are drawn;
// the session is left at the prompt. None, with the reason in `failure`,
// when the program did not start or draw them.
std::optional<StartupRun> watch_startup(e2e::PtySession& session, std::string& failure);

}  // namespace vballs::bench
