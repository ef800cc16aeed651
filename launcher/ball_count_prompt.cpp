#include "host/numeric_value.h"
#include "launcher/stages.h"

namespace vballs::launcher {

PromptOutcome ball_count_prompt(host::Host& h, SharedVariables& v) {
  h.run.step();
  h.console.write("", true);
  h.run.step();
  h.console.write("                           How many balls do you want?", true);
  h.run.step();
  h.console.write("                          Number must be less than 255.", true);
  h.run.step();
  h.console.write("                          Hit <control><break> to abort.", true);
  h.run.step();
  v.ball_count_text = h.input.read("                                    ", true, true);
  h.run.step();
  h.console.write("", true);

  h.run.step();
  host::NumericValue number = host::numeric_value(v.ball_count_text);
  if (number.error != RunError::none) h.run.raise(number.error);
  host::SingleValue single = host::store_single(number.value);
  if (single.error != RunError::none) h.run.raise(single.error);
  v.ball_count_value = single.value;

  h.run.step();
  if (v.ball_count_value > 255) {
    refusal_screen(h, v);
    return PromptOutcome::refused;
  }
  return PromptOutcome::accepted;
}

void refusal_screen(host::Host& h, SharedVariables& v) {
  h.run.set_line_label(200);
  h.run.step();
  h.files.close_all();
  h.run.step();
  h.console.set_colour(12);
  h.run.step();
  h.console.write("                          Number must be less than 255!", true);
  h.run.step();
  h.console.write("                    If you need more than that... Jeez Mahn!", true);
  h.run.step();
  h.console.write("", true);
  beep_burst(h, v);
  h.run.step();
  h.console.set_colour(3);
  h.run.step();
  v.dismissal_reply = h.input.read("                          Press <enter> to continue...", false, false);
}

}  // namespace vballs::launcher
