#include "host/tone_queue.h"

namespace vballs::host {

std::uint32_t ToneQueue::interrupts_until_room() const {
  if (!running_ || has_room()) return 0;
  if (waiting_ < kCapacity) return periods_left_ - 1;
  // Two wait: room comes once the first of them sounds its last period. It
  // starts at the interrupt that ends the sounding tone (the first
  // interrupt, before any tone sounds).
  std::uint32_t until_taken = periods_left_ == 0 ? 1 : periods_left_;
  return until_taken + waiting_tones_[0].periods - 1;
}

std::uint32_t ToneQueue::interrupts_until_idle() const {
  if (!running_) return 0;
  std::uint32_t interrupts = periods_left_ == 0 ? 1 : periods_left_;
  for (int i = 0; i < waiting_; ++i) interrupts += waiting_tones_[i].periods;
  return interrupts;
}

void ToneQueue::push(QueuedTone tone) {
  if (waiting_ >= kCapacity) return;
  waiting_tones_[waiting_++] = tone;
  running_ = true;
}

SpeakerChange ToneQueue::step() {
  if (!running_) return {};
  if (periods_left_ > 0) --periods_left_;
  if (periods_left_ > 0) return {};
  if (waiting_ == 0) {
    running_ = false;
    return {SpeakerChange::Kind::off, 0};
  }
  QueuedTone next = waiting_tones_[0];
  waiting_tones_[0] = waiting_tones_[1];
  --waiting_;
  periods_left_ = next.periods;
  return {SpeakerChange::Kind::sound, next.divisor};
}

void ToneQueue::advance(std::uint32_t interrupts) {
  while (interrupts > 0 && running_) {
    if (periods_left_ > 1) {
      // Interrupts that only count the sounding tone down.
      std::uint32_t counts = periods_left_ - 1;
      if (counts > interrupts) counts = interrupts;
      periods_left_ -= counts;
      interrupts -= counts;
      continue;
    }
    step();
    --interrupts;
  }
}

void ToneQueue::clear() {
  waiting_ = 0;
  periods_left_ = 0;
  running_ = false;
}

}  // namespace vballs::host
