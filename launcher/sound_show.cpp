#include "launcher/stages.h"

namespace vballs::launcher {

namespace {

// A counter as the tone operation's 16-bit frequency: the nearest integer,
// a half to the even neighbour. The show's counters are whole numbers well
// inside the range, so the value passes unchanged.
std::int16_t frequency_of(float counter) {
  float floor = static_cast<float>(static_cast<std::int32_t>(counter));
  if (floor > counter) floor -= 1;
  float fraction = counter - floor;
  std::int32_t whole = static_cast<std::int32_t>(floor);
  if (fraction > 0.5f || (fraction == 0.5f && (whole & 1) != 0)) whole += 1;
  return static_cast<std::int16_t>(whole);
}

}  // namespace

void sound_show(host::Host& h, SharedVariables& v) {
  h.run.set_line_label(300);
  h.run.step();
  h.files.close_all();

  // Phase one: ten rising sweeps of 21 tones.
  h.run.step();
  v.sweep_start = 100;
  for (;;) {
    h.run.step();
    if (!(v.sweep_start <= 1000)) break;
    h.run.step();
    v.sweep_end = v.sweep_start + 200;
    h.run.step();
    v.rising_frequency = v.sweep_start;
    for (;;) {
      h.run.step();
      if (!(v.rising_frequency <= v.sweep_end)) break;
      h.run.step();
      h.tones.tone(frequency_of(v.rising_frequency), 0.06f);
      v.rising_frequency += 10;
    }
    h.run.step();
    v.sweep_start += 100;
  }

  // Phase two: twelve falling sweeps of 20 tones, 4000 Hz down to 200 Hz.
  h.run.step();
  v.repeat_count = 1;
  for (;;) {
    h.run.step();
    if (!(v.repeat_count <= 12)) break;
    h.run.step();
    v.falling_frequency = 4000;
    for (;;) {
      h.run.step();
      if (!(v.falling_frequency >= 10)) break;
      h.run.step();
      h.tones.tone(frequency_of(v.falling_frequency), 0.05f);
      v.falling_frequency += -200;
    }
    h.run.step();
    v.repeat_count += 1;
  }
}

}  // namespace vballs::launcher
