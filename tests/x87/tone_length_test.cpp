// The length rule as the DOS build's x87 computes it: every product must be
// rounded to single precision before it is rounded to whole units, or
// durations on a half (1/44 tick above all) round the other way.

#include "host/tone_length.h"

#include <cstdint>
#include <cstdio>

namespace {

using vballs::host::tone_length;
using vballs::host::ToneLength;

struct Case {
  float duration_ticks;
  ToneLength::Kind kind;
  std::uint16_t periods;
};

}  // namespace

int main() {
  using K = ToneLength::Kind;
  const Case cases[] = {
      {1.0f / 44, K::nothing, 0},     // 22 x it is 0.500000015, a half in single: to 0
      {0.022727275f, K::periods, 1},  // the next single above: 0.50000006, one unit
      {5.0f / 44, K::periods, 3},     // 2.50000007, 2.5 in single: the even 2
      {7.0f / 44, K::periods, 6},     // 3.49999994, 3.5 in single: the even 4
      {1.0f, K::periods, 33},         // one tick
      {0.06f, K::periods, 1},         // the rising sweeps
      {0.05f, K::periods, 1},         // the falling sweeps
      {0.25f, K::periods, 9},         // 5.5 goes to the even 6
      {0.75f, K::periods, 24},        // 16.5 goes to the even 16
      {1985.8f, K::periods, 65532},   // just below the cap
      {1985.9f, K::periods, 65535},   // the cap
  };
  int failures = 0;
  for (const Case& c : cases) {
    ToneLength length = tone_length(c.duration_ticks);
    if (length.kind != c.kind || length.periods != c.periods) {
      std::printf("tone_length(%.9g): kind %d, %u periods; expected kind %d, %u periods\n",
                  static_cast<double>(c.duration_ticks), static_cast<int>(length.kind),
                  static_cast<unsigned>(length.periods), static_cast<int>(c.kind),
                  static_cast<unsigned>(c.periods));
      ++failures;
    }
  }
  return failures == 0 ? 0 : 1;
}
