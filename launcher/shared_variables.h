#pragma once

// The variables that the stages share for the whole run. Numbers start as 0,
// texts empty, and nothing resets them: a value stays until a stage
// overwrites it.

#include "host/text.h"
#include "host/text_files.h"

namespace vballs::launcher {

struct SharedVariables {
  float loop_counter = 0;       // the beep burst's tones, the copy's lines
  host::Text ball_count_text;   // the item read at the ball-count prompt
  float ball_count_value = 0;   // its numeric value in single precision
  host::Text key_prefix;        // "NUMBALLS = "
  host::TextLine settings_line;  // the line last read from user.txt
  host::Text dismissal_reply;   // read at the refusal screen, then dropped
  // The sound show's counters.
  float sweep_start = 0;
  float sweep_end = 0;
  float rising_frequency = 0;
  float falling_frequency = 0;
  float repeat_count = 0;
};

}  // namespace vballs::launcher
