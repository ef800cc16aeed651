#include "launcher/launch_sequence.h"

#include "launcher/stages.h"

namespace vballs::launcher {

void run_launch_sequence(host::Host& h, SharedVariables& v) {
  h.run.check_version();
  beep_burst(h, v);
  for (;;) {
    title_screen(h);
    if (ball_count_prompt(h, v) == PromptOutcome::accepted) break;
    // Refused: back to line label 1, without the opening beeps.
  }
  settings_rewrite(h, v);
  sound_show(h, v);
  game_run(h);
  h.run.end(host::Ending::ordinary);
}

}  // namespace vballs::launcher
