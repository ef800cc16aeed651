#include "bench/startup_run.h"

#include <chrono>

#include "bench/session_steps.h"

namespace vballs::bench {

std::optional<StartupRun> watch_startup(e2e::PtySession& session, std::string& failure) {
  using Clock = std::chrono::steady_clock;
  auto ms = [](Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); };
  if (!session.start()) {
    failure = "vballs did not start: " + session.describe();
    return std::nullopt;
  }
  // The opening beeps come between the terminal's set-up and the title, so
  // the reads before the title's first glyph are the set-up's.
  std::size_t before_title = 0;
  const bool drawing = session.wait_until([&](const e2e::VtermScreen& s) {
    if (s.cell(2, 27).glyph != U' ') return true;
    before_title = session.terminal_bytes();
    return false;
  });
  const Clock::time_point drawing_at = Clock::now();
  if (!drawing || !session.wait_until(title_and_prompt_drawn)) {
    failure = "the title screen did not come:\n" + session.describe();
    return std::nullopt;
  }
  const Clock::time_point drawn_at = Clock::now();
  StartupRun run;
  run.start_to_first_byte_ms = ms(session.first_output_at() - session.started_at());
  run.start_to_title_ms = ms(drawn_at - session.started_at());
  run.first_glyph_to_prompt_ms = ms(drawn_at - drawing_at);
  run.setup_bytes = before_title;
  run.title_bytes = session.terminal_bytes() - before_title;
  run.least = least_drawing_of(session.screen());
  return run;
}

}  // namespace vballs::bench
