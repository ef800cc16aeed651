#include "platform/dos/keyboard_handler.h"

#include <cstdint>

#include "platform/dos/break_keys.h"
#include "platform/dos/dos_calls.h"
#include "platform/dos/interrupt_entries.h"
#include "platform/dos/machine.h"

namespace vballs::dos {
namespace {

constexpr std::uint8_t kKeyboardVector = 0x09;
constexpr std::uint8_t kBiosBreakVector = 0x1B;
constexpr std::uint8_t kCtrlCVector = 0x23;
constexpr std::uint8_t kCriticalErrorVector = 0x24;

constexpr std::uint16_t kKeyboardData = 0x60;
constexpr std::uint16_t kInterruptController = 0x20;
constexpr std::uint8_t kEndOfInterrupt = 0x20;
constexpr std::uint16_t kKeyboardFlags = 0x17;
constexpr std::uint8_t kCtrlDown = 0x04;
constexpr std::uint16_t kKeyboardFlags3 = 0x96;
constexpr std::uint8_t kEnhancedKeyboard = 0x10;
constexpr std::uint8_t kLastWasE0 = 0x02;

// Notes the Ctrl+Break test has not taken yet; one more than fit is lost.
constexpr std::uint8_t kNoteCapacity = 8;
volatile platform::KeyboardNote notes[kNoteCapacity];
volatile std::uint8_t notes_head = 0;  // written by the program
volatile std::uint8_t notes_tail = 0;  // written by the handler

BreakKeys break_keys;
bool taken = false;
FarPointer found_bios_break;
FarPointer found_ctrl_c;
FarPointer found_critical_error;

FarPointer entry(void (*handler)()) {
  return FarPointer{offset_of(reinterpret_cast<const void*>(handler)), program_segment()};
}

void note(platform::KeyboardNote n) {
  std::uint8_t next = static_cast<std::uint8_t>((notes_tail + 1) % kNoteCapacity);
  if (next == notes_head) return;
  notes[notes_tail] = n;
  notes_tail = next;
}

}  // namespace

void take_keyboard() {
  if (taken) return;
  taken = true;
  break_keys = BreakKeys{};
  vballs_bios_break = 0;
  vballs_old_keyboard = read_vector(kKeyboardVector);
  found_bios_break = read_vector(kBiosBreakVector);
  found_ctrl_c = read_vector(kCtrlCVector);
  found_critical_error = read_vector(kCriticalErrorVector);
  write_vector(kKeyboardVector, entry(vballs_keyboard_entry));
  write_vector(kBiosBreakVector, entry(vballs_bios_break_entry));
  write_vector(kCtrlCVector, entry(vballs_ctrl_c_entry));
  write_vector(kCriticalErrorVector, entry(vballs_critical_error_entry));
}

void give_keyboard_back() {
  if (!taken) return;
  taken = false;
  write_vector(kKeyboardVector, vballs_old_keyboard);
  write_vector(kBiosBreakVector, found_bios_break);
  write_vector(kCtrlCVector, found_ctrl_c);
  write_vector(kCriticalErrorVector, found_critical_error);
}

platform::KeyboardNote take_keyboard_note() {
  InterruptsOff off;
  if (vballs_bios_break != 0) {
    vballs_bios_break = 0;
    return platform::KeyboardNote::ctrl_break;
  }
  if (notes_head == notes_tail) return platform::KeyboardNote::none;
  platform::KeyboardNote n = notes[notes_head];
  notes_head = static_cast<std::uint8_t>((notes_head + 1) % kNoteCapacity);
  return n;
}

bool keyboard_note_waiting() { return vballs_bios_break != 0 || notes_head != notes_tail; }

}  // namespace vballs::dos

extern "C" bool vballs_keyboard_interrupt() {
  using namespace vballs::dos;
  std::uint8_t byte = in_port(kKeyboardData);
  bool ctrl_held = (peek<std::uint8_t>(kBiosData, kKeyboardFlags) & kCtrlDown) != 0;
  std::uint8_t flags3 = peek<std::uint8_t>(kBiosData, kKeyboardFlags3);
  KeyVerdict verdict = break_keys.on_byte(byte, ctrl_held, (flags3 & kEnhancedKeyboard) != 0);
  if (verdict.note != vballs::platform::KeyboardNote::none) note(verdict.note);
  if (!verdict.swallow) return true;
  // The BIOS saw the E0 before this byte and waits for its second half.
  if (verdict.after_e0) {
    poke<std::uint8_t>(kBiosData, kKeyboardFlags3, static_cast<std::uint8_t>(flags3 & ~kLastWasE0));
  }
  out_port(kInterruptController, kEndOfInterrupt);
  return false;
}
