#include "platform/dos/speaker_timer.h"

#include "platform/dos/interrupt_entries.h"
#include "platform/dos/machine.h"
#include "platform/dos/period_clock.h"
#include "platform/tone_queue.h"

namespace vballs::dos {
namespace {

constexpr std::uint8_t kTimerVector = 0x08;
constexpr std::uint16_t kPitChannel0 = 0x40;
constexpr std::uint16_t kPitChannel2 = 0x42;
constexpr std::uint16_t kPitControl = 0x43;
constexpr std::uint8_t kChannel0SquareWave = 0x36;  // channel 0, low then high byte, mode 3
constexpr std::uint8_t kChannel2SquareWave = 0xB6;
constexpr std::uint16_t kFastDivisor = 2048;
constexpr std::uint16_t kNormalDivisor = 0;  // 65536
constexpr std::uint16_t kSpeakerPort = 0x61;
constexpr std::uint8_t kSpeakerGateAndData = 0x03;
constexpr std::uint16_t kInterruptController = 0x20;
constexpr std::uint8_t kEndOfInterrupt = 0x20;
constexpr std::uint16_t kBiosTickCount = 0x6C;

// A pause drives the speaker far above hearing rather than switching it off
// and on between tones.
constexpr std::uint16_t kPauseDivisor = 18;

// Shared between the program and the interrupt; the program changes them
// only with interrupts off. The queue is the host's own kind, whose model of
// the player the host runs on this clock: the two agree interrupt for
// interrupt.
platform::ToneQueue queue;
volatile bool running = false;
volatile std::uint32_t periods = 0;          // the clock while running
volatile std::uint8_t since_chained = 0;     // fast interrupts since the last one passed on
volatile std::uint16_t speaker_divisor = 0;  // 0: the speaker is off
PeriodClock idle_clock;

std::uint32_t bios_ticks() {
  std::uint32_t low = peek<std::uint16_t>(kBiosData, kBiosTickCount);
  std::uint32_t high = peek<std::uint16_t>(kBiosData, kBiosTickCount + 2);
  return high << 16 | low;
}

void set_channel_0(std::uint16_t divisor) {
  out_port(kPitControl, kChannel0SquareWave);
  out_port(kPitChannel0, static_cast<std::uint8_t>(divisor));
  out_port(kPitChannel0, static_cast<std::uint8_t>(divisor >> 8));
}

// A new divisor on a sounding speaker takes over at the end of the current
// half wave, with no click: only the first tone writes the control word.
void sound_speaker(std::uint16_t divisor) {
  if (divisor == speaker_divisor) return;
  if (speaker_divisor == 0) out_port(kPitControl, kChannel2SquareWave);
  out_port(kPitChannel2, static_cast<std::uint8_t>(divisor));
  out_port(kPitChannel2, static_cast<std::uint8_t>(divisor >> 8));
  if (speaker_divisor == 0) out_port(kSpeakerPort, in_port(kSpeakerPort) | kSpeakerGateAndData);
  speaker_divisor = divisor;
}

void speaker_off() {
  out_port(kSpeakerPort, in_port(kSpeakerPort) & ~kSpeakerGateAndData);
  speaker_divisor = 0;
}

// With interrupts off. `bios_ticks_now` is the count that stands for this
// moment.
void stop(std::uint32_t bios_ticks_now) {
  speaker_off();
  set_channel_0(kNormalDivisor);
  write_vector(kTimerVector, vballs_old_timer);
  queue.clear();
  running = false;
  idle_clock.go_idle(periods, bios_ticks_now);
}

}  // namespace

void open_speaker_timer() {
  InterruptsOff off;
  idle_clock.go_idle(0, bios_ticks());
}

std::uint32_t timer_periods() {
  InterruptsOff off;
  return running ? periods : idle_clock.idle_periods(bios_ticks());
}

void queue_tone(std::uint16_t divisor, std::uint16_t length) {
  InterruptsOff off;
  if (running) {
    queue.push(platform::QueuedTone{divisor, length});
    return;
  }
  periods = idle_clock.idle_periods(bios_ticks());
  since_chained = 0;
  queue.push(platform::QueuedTone{divisor, length});
  running = true;
  vballs_old_timer = read_vector(kTimerVector);
  write_vector(
      kTimerVector,
      FarPointer{offset_of(reinterpret_cast<const void*>(vballs_timer_entry)), program_segment()});
  set_channel_0(kFastDivisor);
}

void stop_speaker_timer() {
  InterruptsOff off;
  if (running) stop(bios_ticks());
}

bool speaker_timer_running() { return running; }

}  // namespace vballs::dos

extern "C" bool vballs_timer_interrupt() {
  using namespace vballs::dos;
  periods = periods + 1;
  std::uint8_t count = static_cast<std::uint8_t>(since_chained + 1);
  bool chain = count == kPeriodsPerBiosTick;
  since_chained = chain ? 0 : count;
  vballs::platform::SpeakerChange change = queue.step();
  switch (change.kind) {
    case vballs::platform::SpeakerChange::Kind::sound:
      sound_speaker(change.divisor == 0 ? kPauseDivisor : change.divisor);
      break;
    case vballs::platform::SpeakerChange::Kind::off:
      // The BIOS counts its tick when this interrupt goes on to it.
      stop(bios_ticks() + (chain ? 1 : 0));
      break;
    case vballs::platform::SpeakerChange::Kind::none:
      break;
  }
  if (!chain) out_port(kInterruptController, kEndOfInterrupt);
  return chain;
}
