#include "platform/dos/speaker_timer.h"

#include "platform/dos/interrupt_entries.h"
#include "platform/dos/machine.h"
#include "platform/dos/period_clock.h"
#include "platform/pit_clock.h"
#include "platform/tone_queue.h"

namespace vballs::dos {
namespace {

constexpr std::uint8_t kTimerVector = 0x08;
constexpr std::uint16_t kPitChannel0 = 0x40;
constexpr std::uint16_t kPitChannel2 = 0x42;
constexpr std::uint16_t kPitControl = 0x43;
constexpr std::uint8_t kChannel0SquareWave = 0x36;  // channel 0, low then high byte, mode 3
constexpr std::uint8_t kChannel2SquareWave = 0xB6;
constexpr std::uint16_t kFastDivisor = platform::kTicksPerPeriod;
// A divisor of 0 counts 65536, the BIOS's tick.
constexpr std::uint16_t kNormalDivisor = 0;
static_assert(platform::kTicksPerClockTick == 0x10000);
constexpr std::uint16_t kSpeakerPort = 0x61;
constexpr std::uint8_t kSpeakerGateAndData = 0x03;
constexpr std::uint8_t kReadBackChannel0 = 0xC2;  // count and status latched together
constexpr std::uint16_t kInterruptController = 0x20;
constexpr std::uint8_t kEndOfInterrupt = 0x20;
constexpr std::uint8_t kReadRequests = 0x0A;  // OCW3: the next read gives the IRR
constexpr std::uint8_t kTimerRequest = 0x01;
constexpr std::uint16_t kBiosTickCount = 0x6C;
constexpr std::uint16_t kBiosMidnight = 0x70;

// A pause drives the speaker far above hearing rather than switching it off
// and on between tones.
constexpr std::uint16_t kPauseDivisor = 18;

// Shared between the program and the interrupt; the program changes them
// only with interrupts off. The queue is the host's own kind, whose model of
// the player the host runs on this clock: the two agree interrupt for
// interrupt.
platform::ToneQueue queue;
volatile bool running = false;
// Nothing left to sound: the fast interrupts go on, silent, until the one
// that is the BIOS's next tick, which puts the timer back to its rate.
volatile bool draining = false;
volatile std::uint32_t periods = 0;  // the clock while running
BiosTickShare bios_share;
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

// Every tone change writes the divisor: a BIOS beep (a full keyboard buffer)
// may have reprogrammed channel 2 and port 61h since the last. On a
// sounding speaker the new count takes over at the end of the current half
// wave, with no click; a speaker found off (by the program, or by whoever
// beeped) gets the control word first and its gate and data bits.
void sound_speaker(std::uint16_t divisor) {
  std::uint8_t gate = in_port(kSpeakerPort);
  bool sounding = speaker_divisor != 0 && (gate & kSpeakerGateAndData) == kSpeakerGateAndData;
  if (!sounding) out_port(kPitControl, kChannel2SquareWave);
  out_port(kPitChannel2, static_cast<std::uint8_t>(divisor));
  out_port(kPitChannel2, static_cast<std::uint8_t>(divisor >> 8));
  if (!sounding) out_port(kSpeakerPort, gate | kSpeakerGateAndData);
  speaker_divisor = divisor;
}

void speaker_off() {
  out_port(kSpeakerPort, in_port(kSpeakerPort) & ~kSpeakerGateAndData);
  speaker_divisor = 0;
}

// With interrupts off: the sound ends now, the fast timer at the BIOS's
// next tick.
void fall_silent() {
  speaker_off();
  queue.clear();
  draining = true;
}

// In the fast interrupt that goes on to the BIOS as its tick: the timer's
// normal rate starts again from this moment, a whole tick before the next.
void give_timer_back() {
  set_channel_0(kNormalDivisor);
  write_vector(kTimerVector, vballs_old_timer);
  running = false;
  draining = false;
  // The BIOS counts this tick when the interrupt goes on to it.
  idle_clock.go_idle(periods, bios_ticks() + 1);
}

// The BIOS's time-of-day count one tick on, as its handler counts it: past
// a day it starts again at 0 and notes the midnight.
void count_bios_tick() {
  std::uint32_t ticks = bios_ticks() + 1;
  if (ticks >= kBiosTicksPerDay) {
    ticks = 0;
    poke<std::uint8_t>(kBiosData, kBiosMidnight, 1);
  }
  poke<std::uint16_t>(kBiosData, kBiosTickCount, static_cast<std::uint16_t>(ticks));
  poke<std::uint16_t>(kBiosData, kBiosTickCount + 2, static_cast<std::uint16_t>(ticks >> 16));
}

// PIT counts since the BIOS's last tick, and whether its next one waits at
// the interrupt controller already. With interrupts off.
void start_bios_share() {
  out_port(kPitControl, kReadBackChannel0);
  std::uint8_t status = in_port(kPitChannel0);
  std::uint16_t count = in_port(kPitChannel0);
  count = static_cast<std::uint16_t>(count | in_port(kPitChannel0) << 8);
  out_port(kInterruptController, kReadRequests);
  bool tick_waiting = (in_port(kInterruptController) & kTimerRequest) != 0;
  bios_share.start(counts_since_interrupt(status, count), tick_waiting);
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
    // A queue that ran dry starts again at the next interrupt.
    draining = false;
    queue.push(platform::QueuedTone{divisor, length});
    return;
  }
  periods = idle_clock.idle_periods(bios_ticks());
  start_bios_share();
  queue.push(platform::QueuedTone{divisor, length});
  running = true;
  vballs_old_timer = read_vector(kTimerVector);
  write_vector(
      kTimerVector,
      FarPointer{offset_of(reinterpret_cast<const void*>(vballs_timer_entry)), program_segment()});
  set_channel_0(kFastDivisor);
}

// Between two fast interrupts the normal rate starts again a whole tick
// before the BIOS's next; the tick that falls due in between is counted now
// when it is nearer than the one after, so the clock is out by half a tick
// at most, never a whole one.
void stop_speaker_timer() {
  InterruptsOff off;
  if (!running) return;
  speaker_off();
  queue.clear();
  set_channel_0(kNormalDivisor);
  write_vector(kTimerVector, vballs_old_timer);
  running = false;
  draining = false;
  if (bios_share.tick_nearer_now()) count_bios_tick();
  idle_clock.go_idle(periods, bios_ticks());
}

bool speaker_timer_running() { return running; }

}  // namespace vballs::dos

extern "C" bool vballs_timer_interrupt() {
  using namespace vballs::dos;
  periods = periods + 1;
  bool chain = bios_share.pass_on();
  if (!draining) {
    vballs::platform::SpeakerChange change = queue.step();
    switch (change.kind) {
      case vballs::platform::SpeakerChange::Kind::sound:
        sound_speaker(change.divisor == 0 ? kPauseDivisor : change.divisor);
        break;
      case vballs::platform::SpeakerChange::Kind::off:
        fall_silent();
        break;
      case vballs::platform::SpeakerChange::Kind::none:
        break;
    }
  }
  if (draining && chain) give_timer_back();
  if (!chain) out_port(kInterruptController, kEndOfInterrupt);
  return chain;
}
