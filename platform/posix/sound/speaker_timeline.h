#pragma once

// The speaker's timeline: tones placed on timer periods (period k begins at
// PIT tick 2048 k), in order and never overlapping, as the tone player hands
// them over. The renderer reads it; the device drops what is past.

#include <cstdint>
#include <deque>

#include "platform/pit_clock.h"

namespace vballs::posix {

// One exact time base for PIT ticks and 48 kHz samples: a tick is 2400
// units and a sample 59659 (1193180 x 2400 = 48000 x 59659), so that every
// period boundary and every half cycle of a divisor falls on a whole unit.
inline constexpr std::int64_t kUnitsPerTick = 2400;
inline constexpr std::int64_t kUnitsPerSample = 59659;
inline constexpr std::int64_t kSampleRateHz = 48000;
inline constexpr std::int64_t kUnitsPerPeriod = platform::kTicksPerPeriod * kUnitsPerTick;
static_assert(platform::kPitHz * kUnitsPerTick == kSampleRateHz * kUnitsPerSample);

struct TimelineTone {
  std::uint64_t start_period = 0;
  std::uint64_t end_period = 0;  // the first period after the tone
  std::uint16_t divisor = 0;     // 0: a silent pause
};

class SpeakerTimeline {
 public:
  // A tone from `start_period` for `periods` periods. A tone that would
  // begin inside the one before starts where that one ends.
  void add(std::uint64_t start_period, std::uint16_t divisor, std::uint32_t periods);
  // Nothing sounds from `period` on.
  void silence_from(std::uint64_t period);
  // Drops the tones that end at or before `period`. Returns the end of the
  // last tone dropped, or 0 when none was.
  std::uint64_t forget_before(std::uint64_t period);
  void clear() { tones_.clear(); }

  bool empty() const { return tones_.empty(); }
  // The end of the last tone, or 0 when there is none.
  std::uint64_t end_period() const { return tones_.empty() ? 0 : tones_.back().end_period; }
  // The start of the first tone that ends after `period`, if any.
  const TimelineTone* first_ending_after(std::uint64_t period) const;
  const std::deque<TimelineTone>& tones() const { return tones_; }

 private:
  std::deque<TimelineTone> tones_;
};

}  // namespace vballs::posix
