#include "platform/posix/sound/square_wave.h"

#include <algorithm>

namespace vballs::posix {

namespace {

std::int64_t units_of_period(std::uint64_t period) {
  return static_cast<std::int64_t>(period) * kUnitsPerPeriod;
}

// The sample value of a wave area in [-kUnitsPerSample, kUnitsPerSample],
// rounded to the nearest, a half away from zero.
std::int16_t sample_of(std::int64_t area) {
  std::int64_t scaled = 2 * area * SquareWave::kAmplitude;
  std::int64_t half = area >= 0 ? kUnitsPerSample : -kUnitsPerSample;
  return static_cast<std::int16_t>((scaled + half) / (2 * kUnitsPerSample));
}

}  // namespace

void SquareWave::place(std::int64_t units) {
  position_ = units;
  divisor_ = 0;
  phase_ = 0;
}

void SquareWave::render(const SpeakerTimeline& timeline, std::span<std::int16_t> out) {
  const auto& tones = timeline.tones();
  auto tone = tones.begin();
  for (std::int16_t& sample : out) {
    const std::int64_t sample_end = position_ + kUnitsPerSample;
    std::int64_t area = 0;
    std::int64_t at = position_;
    while (at < sample_end) {
      while (tone != tones.end() && units_of_period(tone->end_period) <= at) ++tone;
      if (tone == tones.end() || units_of_period(tone->start_period) > at) {
        // Silence until the next tone; the wave starts afresh after it.
        std::int64_t until = sample_end;
        if (tone != tones.end()) until = std::min(until, units_of_period(tone->start_period));
        divisor_ = 0;
        at = until;
        continue;
      }
      const std::int64_t stop = std::min(sample_end, units_of_period(tone->end_period));
      if (tone->divisor == 0) {  // a pause
        divisor_ = 0;
        at = stop;
        continue;
      }
      if (tone->divisor != divisor_) {
        // A new divisor from its period boundary on: after silence from the
        // start of its cycle, after a tone from the same point of the cycle.
        phase_ = divisor_ == 0 ? 0 : phase_ * tone->divisor / divisor_;
        divisor_ = tone->divisor;
      }
      const std::int64_t half_cycle = std::int64_t{divisor_} * kUnitsPerTick / 2;
      const std::int64_t cycle = 2 * half_cycle;
      while (at < stop) {
        const bool high = phase_ < half_cycle;
        const std::int64_t run = std::min(stop - at, (high ? half_cycle : cycle) - phase_);
        area += high ? run : -run;
        phase_ += run;
        if (phase_ >= cycle) phase_ -= cycle;
        at += run;
      }
    }
    sample = sample_of(area);
    position_ = sample_end;
  }
}

}  // namespace vballs::posix
