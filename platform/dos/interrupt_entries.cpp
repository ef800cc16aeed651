#include "platform/dos/interrupt_entries.h"

#include "platform/dos/hardware_entry.h"

extern "C" {

vballs::dos::FarPointer vballs_old_keyboard;
vballs::dos::FarPointer vballs_old_timer;
volatile std::uint8_t vballs_bios_break;
volatile std::uint8_t vballs_critical_code;
volatile std::uint8_t vballs_critical_noted;
std::uint8_t vballs_critical_answer;

// The handlers' own stacks. Neither handler turns interrupts on, so neither
// runs twice at once.
[[gnu::used]] alignas(16) std::uint8_t vballs_keyboard_stack[512];  // the 512s below
[[gnu::used]] alignas(16) std::uint8_t vballs_timer_stack[512];

}  // extern "C"

asm(VBALLS_HARDWARE_ENTRY_MACRO R"(
  vballs_hardware_entry vballs_keyboard_entry, vballs_keyboard_interrupt, vballs_keyboard_stack, 512, vballs_old_keyboard
  vballs_hardware_entry vballs_timer_entry, vballs_timer_interrupt, vballs_timer_stack, 512, vballs_old_timer

  .section .text.vballs_bios_break_entry, "ax", @progbits
  .globl vballs_bios_break_entry
vballs_bios_break_entry:
  movb $1, %cs:vballs_bios_break
  iret

  .section .text.vballs_ctrl_c_entry, "ax", @progbits
  .globl vballs_ctrl_c_entry
vballs_ctrl_c_entry:
  iret

  .section .text.vballs_critical_error_entry, "ax", @progbits
  .globl vballs_critical_error_entry
vballs_critical_error_entry:
  pushw %ax
  movw %di, %ax
  movb %al, %cs:vballs_critical_code
  movb $1, %cs:vballs_critical_noted
  popw %ax
  movb %cs:vballs_critical_answer, %al
  iret

  .text
)");
