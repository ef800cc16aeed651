#include "host/tone_player.h"

#include "host/run.h"
#include "host/tone_length.h"

namespace vballs::host {

namespace {

// The lowest frequency the tone operation takes: 1 to 36 Hz are refused.
constexpr std::int16_t kLowestFrequencyHz = 37;

// The console bell: 800 Hz for about a quarter of a second.
constexpr std::uint16_t kBellDivisor = static_cast<std::uint16_t>(platform::kPitHz / 800);
constexpr std::uint16_t kBellPeriods = 146;  // 250.6 ms

// Shifts: the DOS build has no 64-bit division.
std::uint64_t ticks_of(std::uint64_t period) { return period << platform::kPeriodShift; }

}  // namespace

TonePlayer::TonePlayer(platform::Platform& platform, Run& run) : platform_(platform), run_(run) {}

std::uint64_t TonePlayer::current_period() {
  return platform_.now_ticks() >> platform::kPeriodShift;
}

void TonePlayer::catch_up() {
  std::uint64_t now = current_period();
  if (queue_.running() && now > last_interrupt_period_) {
    std::uint64_t behind = now - last_interrupt_period_;
    // A queue that is this far behind has stopped long ago.
    queue_.advance(behind > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<std::uint32_t>(behind));
  }
  last_interrupt_period_ = now;
}

void TonePlayer::tone(std::int16_t frequency_hz, float duration_ticks) {
  ToneLength length = tone_length(duration_ticks);
  switch (length.kind) {
    case ToneLength::Kind::illegal:
      run_.raise(RunError::illegal_function_call);
    case ToneLength::Kind::stop:
      stop_all();
      return;
    case ToneLength::Kind::nothing:
      return;
    case ToneLength::Kind::periods:
      break;
  }

  // The room lasts a period at most (the sounding tone's last one). A wait
  // that ends after it, where the machine woke late, returns as the call
  // would have in that period: nothing but time has passed since.
  bool waited = false;
  std::uint64_t room_period = 0;
  for (;;) {
    run_.break_test();
    catch_up();
    if (queue_.has_room() || (waited && last_interrupt_period_ >= room_period)) break;
    room_period = last_interrupt_period_ + queue_.interrupts_until_room();
    platform_.wait(ticks_of(room_period), platform::Wake::notes);
    waited = true;
  }

  // The frequency is tested only once the tone may be queued.
  std::uint16_t divisor = 0;  // frequency 0: a pause
  if (frequency_hz < 0 || (frequency_hz > 0 && frequency_hz < kLowestFrequencyHz)) {
    run_.raise(RunError::illegal_function_call);
  }
  if (frequency_hz > 0) {
    divisor =
        static_cast<std::uint16_t>(platform::kPitHz / static_cast<std::uint32_t>(frequency_hz));
  }
  schedule(platform::QueuedTone{divisor, length.periods});
}

void TonePlayer::schedule(platform::QueuedTone tone) {
  std::uint64_t start =
      last_interrupt_period_ + (queue_.running() ? queue_.interrupts_until_idle() : 1);
  queue_.push(tone);
  platform_.sound(start, tone.divisor, tone.periods);
}

void TonePlayer::stop_all() {
  catch_up();
  if (!queue_.running()) return;
  platform_.silence_from(last_interrupt_period_);
  queue_.clear();
}

bool TonePlayer::idle() {
  catch_up();
  return !queue_.running();
}

void TonePlayer::bell() {
  for (;;) {
    run_.break_test();
    if (idle()) break;
    platform_.wait(ticks_of(last_interrupt_period_ + queue_.interrupts_until_idle()),
                   platform::Wake::notes);
  }
  schedule(platform::QueuedTone{kBellDivisor, kBellPeriods});
}

void TonePlayer::release() {
  stop_all();
  platform_.release_speaker();
}

void TonePlayer::reserve() {
  if (!platform_.acquire_speaker()) run_.raise(RunError::out_of_memory);
}

}  // namespace vballs::host
