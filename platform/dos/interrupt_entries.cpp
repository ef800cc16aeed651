#include "platform/dos/interrupt_entries.h"

#include "platform/dos/hardware_entry.h"

extern "C" {

vballs::dos::FarPointer vballs_old_keyboard;
vballs::dos::FarPointer vballs_old_timer;
volatile std::uint8_t vballs_bios_break;
volatile std::uint8_t vballs_critical_code;
volatile std::uint8_t vballs_critical_noted;
volatile std::uint8_t vballs_critical_failures;
std::uint8_t vballs_critical_ah;
std::uint16_t vballs_critical_di;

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

  # What DOS says of the failure, for the handler.
  .macro vballs_critical_error_keep
  movb %ah, vballs_critical_ah
  movw %di, vballs_critical_di
  .endm

  # DOS takes AL back and wants every other register kept. The handler
  # runs inside a DOS call of the program's, whose own stack is then far
  # from its bottom (2 KiB deep at the most, measured in DOSBox): the lowest
  # 512 bytes of it are the handler's.
  .section .text.vballs_critical_error_entry, "ax", @progbits
  .globl vballs_critical_error_entry
vballs_critical_error_entry:
  vballs_entry_enter vballs_critical_error_entry, %bx, __stack_bottom+512, vballs_critical_error_keep
  calll vballs_critical_error_interrupt
  vballs_entry_leave vballs_critical_error_entry
  movb %cs:vballs_critical_error_entry_result, %al
  iret

  .text
)");
