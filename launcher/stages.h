#pragma once

// The stages of the launch sequence, one file each, in the order they run.
//
// A stage is a list of steps, written in the order its description gives
// them, and each step begins with `h.run.step()`. The call records where the
// step lies (the address that an error report prints, the same in every
// run) and then makes the Ctrl+Break test, so that a break typed meanwhile
// ends the run before the step's work, with the game's files as the steps
// before it left them. One call a step, at its start: the operations between
// two calls are one step, fail at one address, and are never split by a
// break. The waits inside a step (the line input's, a tone request's, the
// key gate's) make their own tests.

#include "host/host.h"
#include "launcher/shared_variables.h"

namespace vballs::launcher {

enum class PromptOutcome : bool { accepted, refused };

// Five 2000 Hz tones of one clock tick, heard as one beep.
void beep_burst(host::Host& h, SharedVariables& v);
// Line label 1: the banner, version, edition and credit rows.
void title_screen(host::Host& h);
// Asks for the ball count; a count above 255 gets the refusal screen.
PromptOutcome ball_count_prompt(host::Host& h, SharedVariables& v);
// Line label 200: the refusal, its beeps and the dismissal prompt.
void refusal_screen(host::Host& h, SharedVariables& v);
// user.txt rewritten into user.tmp with the count, and the file swap.
void settings_rewrite(host::Host& h, SharedVariables& v);
// Line label 300: ten rising and twelve falling sweeps.
void sound_show(host::Host& h, SharedVariables& v);
// The key gate, the game with the score files protected, the restore.
void game_run(host::Host& h);

}  // namespace vballs::launcher
