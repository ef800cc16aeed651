// TYPEKEYS.COM TICKS KEYS: runs VBALLS.COM with the keyboard as its input
// and, TICKS BIOS clock ticks after its start, puts KEYS into the BIOS
// keyboard buffer as if typed: "~" stands for Enter, "_" for a space. So a
// headless DOSBox, which gets no keys of its own, can answer a prompt after
// the launcher's opening beeps have sounded in full.
//
// The keys go in from the BIOS's user timer hook (int 1Ch), which the
// system's timer handler calls 18.2 times a second; the launcher passes
// every 32nd of its fast timer interrupts on to it, so the ticks keep
// their rate while tones sound.

#include <cstdint>

#include "platform/dos/dos_calls.h"
#include "platform/dos/hardware_entry.h"
#include "platform/dos/machine.h"

extern "C" {
vballs::dos::FarPointer vballs_old_user_tick;
[[gnu::used]] alignas(16) std::uint8_t vballs_user_tick_stack[256];
void vballs_user_tick_entry();
bool vballs_user_tick();
}

asm(VBALLS_HARDWARE_ENTRY_MACRO R"(
  vballs_hardware_entry vballs_user_tick_entry, vballs_user_tick, vballs_user_tick_stack, 256, vballs_old_user_tick
  .text
)");

namespace {

using namespace vballs::dos;

constexpr char kProgram[] = "VBALLS.COM";
constexpr std::uint8_t kEmptyTail[] = {0, 13};
constexpr std::uint8_t kUserTickVector = 0x1C;

// The BIOS keyboard buffer: head and tail offsets, and the buffer's bounds.
constexpr std::uint16_t kBufferHead = 0x1A;
constexpr std::uint16_t kBufferTail = 0x1C;
constexpr std::uint16_t kBufferStart = 0x80;
constexpr std::uint16_t kBufferEnd = 0x82;

volatile std::uint16_t ticks_left = 0;
char keys[64];
std::uint8_t key_count = 0;

std::uint16_t bios_word_of(char c) {
  if (c == '~') return 0x1C0D;  // Enter
  if (c == '_') return 0x3920;  // the space bar
  return static_cast<std::uint8_t>(c);
}

void type_keys() {
  for (std::uint8_t i = 0; i < key_count; ++i) {
    std::uint16_t tail = peek<std::uint16_t>(kBiosData, kBufferTail);
    std::uint16_t next = static_cast<std::uint16_t>(tail + 2);
    if (next >= peek<std::uint16_t>(kBiosData, kBufferEnd)) {
      next = peek<std::uint16_t>(kBiosData, kBufferStart);
    }
    if (next == peek<std::uint16_t>(kBiosData, kBufferHead)) return;  // full
    poke<std::uint16_t>(kBiosData, tail, bios_word_of(keys[i]));
    poke<std::uint16_t>(kBiosData, kBufferTail, next);
  }
}

}  // namespace

extern "C" bool vballs_user_tick() {
  if (ticks_left > 0) {
    ticks_left = static_cast<std::uint16_t>(ticks_left - 1);
    if (ticks_left == 0) type_keys();
  }
  return true;
}

int main(int, char**) {
  // The tail at PSP:80h: a count byte, then " TICKS KEYS".
  std::uint16_t psp = program_segment();
  std::uint8_t length = peek<std::uint8_t>(psp, 0x80);
  std::uint16_t at = 0x81;
  std::uint16_t end = static_cast<std::uint16_t>(0x81 + length);
  while (at < end && peek<char>(psp, at) == ' ') ++at;
  std::uint16_t ticks = 0;
  for (char c; at < end && (c = peek<char>(psp, at)) >= '0' && c <= '9'; ++at) {
    ticks = static_cast<std::uint16_t>(ticks * 10 + (c - '0'));
  }
  while (at < end && peek<char>(psp, at) == ' ') ++at;
  for (; at < end && key_count < sizeof keys; ++at) keys[key_count++] = peek<char>(psp, at);

  ticks_left = ticks == 0 ? 1 : ticks;
  vballs_old_user_tick = read_vector(kUserTickVector);
  write_vector(kUserTickVector,
               FarPointer{offset_of(reinterpret_cast<const void*>(vballs_user_tick_entry)), psp});
  Result ran = execute(kProgram, kEmptyTail);
  write_vector(kUserTickVector, vballs_old_user_tick);
  return ran.ok() ? child_exit_code() : 1;
}
