#include "platform/dos/keyboard_handler.h"

#include <cstdint>

#include "platform/dos/break_keys.h"
#include "platform/dos/dos_calls.h"
#include "platform/dos/entry_halves.h"
#include "platform/dos/interrupt_entries.h"
#include "platform/dos/keyboard_intercept.h"
#include "platform/dos/machine.h"

extern "C" {

// int 15h: AH=4Fh, the keyboard intercept, goes to
// `vballs_keyboard_intercepted` with the scan code in
// `vballs_intercepted_code`; true lets the BIOS have the code (carry as the
// BIOS set it, through the hook that was in force before), false swallows it
// (carry clear in the flags the BIOS gets back). Every other function goes
// straight on to the handler found.
void vballs_intercept_entry();
bool vballs_keyboard_intercepted();
volatile std::uint8_t vballs_intercepted_code;
vballs::dos::FarPointer vballs_old_system_services;
// Called from inside the BIOS's int 9, with interrupts off.
[[gnu::used]] alignas(16) std::uint8_t vballs_intercept_stack[512];  // the 512 below

}  // extern "C"

asm(VBALLS_ENTRY_HALVES_MACRO R"(
  # The scan code, for the handler.
  .macro vballs_intercept_keep
  movb %al, vballs_intercepted_code
  .endm

  .section .text.vballs_intercept_entry, "ax", @progbits
  .globl vballs_intercept_entry
vballs_intercept_entry:
  cmpb $0x4F, %ah
  je 1f
  ljmpw *%cs:vballs_old_system_services
1:
  vballs_entry_enter vballs_intercept_entry, %bx, vballs_intercept_stack+512, vballs_intercept_keep
  calll vballs_keyboard_intercepted
  vballs_entry_leave vballs_intercept_entry
  cmpb $0, %cs:vballs_intercept_entry_result
  jne 2f
  # Swallowed: carry clear in the flags that iret gives back.
  pushw %bp
  movw %sp, %bp
  andw $0xFFFE, 6(%bp)
  popw %bp
  iret
2:
  ljmpw *%cs:vballs_old_system_services

  .text
)");

namespace vballs::dos {
namespace {

constexpr std::uint8_t kKeyboardVector = 0x09;
constexpr std::uint8_t kSystemServicesVector = 0x15;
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
bool through_intercept = false;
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

// int 15h AH=C0h: the BIOS's system configuration table, at ES:BX.
std::optional<SystemConfiguration> system_configuration() {
  std::uint16_t ax = 0xC000;
  std::uint16_t length = 0;
  std::uint8_t feature1 = 0;
  bool carry;
  asm volatile(
      "pushw %%es\n\t"
      "pushl %%ebp\n\t"
      "stc\n\t"
      "int $0x15\n\t"
      "jc 1f\n\t"
      "movw %%es:(%%bx), %%dx\n\t"
      "movb %%es:5(%%bx), %%cl\n\t"
      "clc\n\t"
      "1:\n\t"
      "popl %%ebp\n\t"
      "popw %%es"
      : "+a"(ax), "+d"(length), "+c"(feature1), "=@ccc"(carry)
      :
      : "ebx", "memory");
  if (carry || (ax >> 8) != 0) return std::nullopt;
  return SystemConfiguration{length, feature1};
}

// What the handler makes of one scan code, noted; the BIOS's E0 state kept
// right when a byte it waits for is swallowed.
KeyVerdict judge(std::uint8_t byte) {
  using namespace vballs::dos;
  bool ctrl_held = (peek<std::uint8_t>(kBiosData, kKeyboardFlags) & kCtrlDown) != 0;
  std::uint8_t flags3 = peek<std::uint8_t>(kBiosData, kKeyboardFlags3);
  KeyVerdict verdict = break_keys.on_byte(byte, ctrl_held, (flags3 & kEnhancedKeyboard) != 0);
  if (verdict.note != vballs::platform::KeyboardNote::none) note(verdict.note);
  if (verdict.swallow && verdict.after_e0) {
    poke<std::uint8_t>(kBiosData, kKeyboardFlags3, static_cast<std::uint8_t>(flags3 & ~kLastWasE0));
  }
  return verdict;
}

}  // namespace

void take_keyboard() {
  if (taken) return;
  taken = true;
  break_keys = BreakKeys{};
  vballs_bios_break = 0;
  // Asked once: the answer is the BIOS's.
  static const bool intercept = calls_keyboard_intercept(system_configuration());
  through_intercept = intercept;
  if (through_intercept) {
    vballs_old_system_services = read_vector(kSystemServicesVector);
  } else {
    vballs_old_keyboard = read_vector(kKeyboardVector);
  }
  found_bios_break = read_vector(kBiosBreakVector);
  found_ctrl_c = read_vector(kCtrlCVector);
  found_critical_error = read_vector(kCriticalErrorVector);
  if (through_intercept) {
    write_vector(kSystemServicesVector, entry(vballs_intercept_entry));
  } else {
    write_vector(kKeyboardVector, entry(vballs_keyboard_entry));
  }
  write_vector(kBiosBreakVector, entry(vballs_bios_break_entry));
  write_vector(kCtrlCVector, entry(vballs_ctrl_c_entry));
  write_vector(kCriticalErrorVector, entry(vballs_critical_error_entry));
}

void give_keyboard_back() {
  if (!taken) return;
  taken = false;
  if (through_intercept) {
    write_vector(kSystemServicesVector, vballs_old_system_services);
  } else {
    write_vector(kKeyboardVector, vballs_old_keyboard);
  }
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
  if (!judge(in_port(kKeyboardData)).swallow) return true;
  out_port(kInterruptController, kEndOfInterrupt);
  return false;
}

extern "C" bool vballs_keyboard_intercepted() {
  return !vballs::dos::judge(vballs_intercepted_code).swallow;
}
