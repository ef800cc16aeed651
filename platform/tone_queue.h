#pragma once

// The player's state as the PC timer interrupt sees it: the sounding tone
// with the periods it has left and at most two tones waiting to start. One
// step() is one timer interrupt of the running player; advance() is many.
// The DOS timer interrupt steps it for real; the host runs the same model
// on the platform's clock, so the two agree interrupt for interrupt.

#include <cstdint>

namespace vballs::platform {

// A tone as the player holds it: its timer divisor (0 for a pause) and its
// length in timer periods (at least 1).
struct QueuedTone {
  std::uint16_t divisor = 0;
  std::uint16_t periods = 0;
};

// What a timer interrupt asks of the speaker.
struct SpeakerChange {
  enum class Kind : std::uint8_t {
    none,   // the sounding tone goes on
    sound,  // the next tone starts: `divisor`, or silence for a pause
    off,    // nothing is left: speaker off, the timer back to normal
  };
  Kind kind = Kind::none;
  std::uint16_t divisor = 0;
};

class ToneQueue {
 public:
  static constexpr int kCapacity = 2;

  // Running from the tone operation that starts an idle player until the
  // interrupt that finds nothing left.
  bool running() const { return running_; }
  // The tone operation may queue: fewer than two tones wait and the
  // sounding tone, if any, has at most one period left.
  bool has_room() const { return waiting_ < kCapacity && periods_left_ <= 1; }
  // Timer interrupts from now until has_room() holds, if nothing is queued
  // meanwhile. 0 when it holds already.
  std::uint32_t interrupts_until_room() const;
  // Timer interrupts from now until the interrupt that stops the player.
  std::uint32_t interrupts_until_idle() const;

  // Queues a tone; has_room() must hold. The first tone of an idle player
  // starts it: the tone begins at the next interrupt.
  void push(QueuedTone tone);
  // One timer interrupt.
  SpeakerChange step();
  // `interrupts` timer interrupts at once, as many step() calls would.
  void advance(std::uint32_t interrupts);
  // Stop all sound: nothing sounds, nothing waits, the player is idle.
  void clear();

 private:
  QueuedTone waiting_tones_[kCapacity] = {};
  int waiting_ = 0;
  std::uint32_t periods_left_ = 0;  // of the sounding tone; 0 before the first
  bool running_ = false;
};

inline std::uint32_t ToneQueue::interrupts_until_room() const {
  if (!running_ || has_room()) return 0;
  if (waiting_ < kCapacity) return periods_left_ - 1;
  // Two wait: room comes once the first of them sounds its last period. It
  // starts at the interrupt that ends the sounding tone (the first
  // interrupt, before any tone sounds).
  std::uint32_t until_taken = periods_left_ == 0 ? 1 : periods_left_;
  return until_taken + waiting_tones_[0].periods - 1;
}

inline std::uint32_t ToneQueue::interrupts_until_idle() const {
  if (!running_) return 0;
  std::uint32_t interrupts = periods_left_ == 0 ? 1 : periods_left_;
  for (int i = 0; i < waiting_; ++i) interrupts += waiting_tones_[i].periods;
  return interrupts;
}

inline void ToneQueue::push(QueuedTone tone) {
  if (waiting_ >= kCapacity) return;
  waiting_tones_[waiting_++] = tone;
  running_ = true;
}

inline SpeakerChange ToneQueue::step() {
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

inline void ToneQueue::advance(std::uint32_t interrupts) {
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

inline void ToneQueue::clear() {
  waiting_ = 0;
  periods_left_ = 0;
  running_ = false;
}

}  // namespace vballs::platform
