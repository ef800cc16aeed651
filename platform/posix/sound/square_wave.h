#pragma once

// The PC speaker as 48 kHz samples: a bipolar square wave at 1193180/divisor
// Hz while a tone sounds and exactly 0 while nothing does. Each sample is the
// exact area of the wave over its span, so that tone boundaries (period k
// begins at sample k x 2048 x 48000 / 1193180 from a period-aligned origin)
// and edges keep their place between samples, and nothing is rounded per
// tone. The phase runs on across tones that follow without a gap, so equal
// tones sound as one and a tone shorter than its cycle carries the phase for
// its period; after silence a tone starts at the beginning of its cycle.

#include <cstdint>
#include <span>

#include "platform/posix/sound/speaker_timeline.h"

namespace vballs::posix {

class SquareWave {
 public:
  static constexpr std::int16_t kAmplitude = 8192;  // a quarter of full scale

  // The next sample begins at `units` on the timeline (see kUnitsPerTick).
  // The wave in progress, if any, is dropped.
  void place(std::int64_t units);
  // Where the next sample begins.
  std::int64_t position() const { return position_; }
  // Renders the next out.size() samples of the timeline.
  void render(const SpeakerTimeline& timeline, std::span<std::int16_t> out);

 private:
  std::int64_t position_ = 0;
  std::uint16_t divisor_ = 0;  // of the wave in progress; 0 while silent
  std::int64_t phase_ = 0;     // units into its cycle; the first half is high
};

}  // namespace vballs::posix
