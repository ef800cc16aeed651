#include "platform/posix/sound/speaker_timeline.h"

namespace vballs::posix {

void SpeakerTimeline::add(std::uint64_t start_period, std::uint16_t divisor,
                          std::uint32_t periods) {
  if (!tones_.empty() && start_period < tones_.back().end_period) {
    start_period = tones_.back().end_period;
  }
  if (periods == 0) return;
  tones_.push_back({start_period, start_period + periods, divisor});
}

void SpeakerTimeline::silence_from(std::uint64_t period) {
  while (!tones_.empty() && tones_.back().start_period >= period) tones_.pop_back();
  if (!tones_.empty() && tones_.back().end_period > period) tones_.back().end_period = period;
}

std::uint64_t SpeakerTimeline::forget_before(std::uint64_t period) {
  std::uint64_t last_end = 0;
  while (!tones_.empty() && tones_.front().end_period <= period) {
    last_end = tones_.front().end_period;
    tones_.pop_front();
  }
  return last_end;
}

const TimelineTone* SpeakerTimeline::first_ending_after(std::uint64_t period) const {
  for (const TimelineTone& tone : tones_) {
    if (tone.end_period > period) return &tone;
  }
  return nullptr;
}

}  // namespace vballs::posix
