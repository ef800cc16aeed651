#include "launcher/stages.h"

namespace vballs::launcher {

void beep_burst(host::Host& h, SharedVariables& v) {
  h.run.step();
  v.loop_counter = 1;
  for (;;) {
    h.run.step();
    if (!(v.loop_counter <= 5)) break;
    h.run.step();
    h.tones.tone(2000, 1.0f);
    h.run.step();
    v.loop_counter += 1;
  }
}

}  // namespace vballs::launcher
