#pragma once

// The tone operation's length rule: a duration in system clock ticks (65536
// PIT ticks) becomes a whole number of timer periods (2048 PIT ticks).

#include <cstdint>

namespace vballs::host {

struct ToneLength {
  enum class Kind : std::uint8_t {
    illegal,  // negative, or 65535.5 ticks and more: "Illegal function call"
    stop,     // exactly 0: stop all sound, the frequency untested
    nothing,  // 1/44 tick or less: no tone and no wait
    periods,  // a tone of `periods` timer periods
  };
  Kind kind = Kind::nothing;
  std::uint16_t periods = 0;
};

// u = 22 x duration rounded to the nearest integer (a half to the even
// neighbour), at most 65535; the tone lasts u + floor(u / 2) periods, at
// most 65535. 1 tick gives 33 periods, 0.05 and 0.06 give 1, 0.02 nothing.
ToneLength tone_length(float duration_ticks);

}  // namespace vballs::host
