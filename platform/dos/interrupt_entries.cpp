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

  # DOS takes AL back and wants every other register kept. The handler
  # runs inside a DOS call of the program's, whose own stack is then far
  # from its bottom (2 KiB deep at the most, measured in DOSBox): the lowest
  # 512 bytes of it are the handler's.
  .section .text.vballs_critical_error_entry, "ax", @progbits
  .globl vballs_critical_error_entry
vballs_critical_error_entry:
  pushw %ds
  pushal
  pushw %es
  pushw %fs
  pushw %gs
  movw %cs, %bx
  movw %bx, %ds
  movw %bx, %es
  movb %ah, vballs_critical_ah
  movw %di, vballs_critical_di
  movw %ss, vballs_critical_error_ss
  movl %esp, vballs_critical_error_esp
  movw %bx, %ss
  movl $(__stack_bottom + 512), %esp
  cld
  calll vballs_critical_error_interrupt
  movb %al, vballs_critical_error_al
  movw vballs_critical_error_ss, %ss
  movl vballs_critical_error_esp, %esp
  popw %gs
  popw %fs
  popw %es
  popal
  popw %ds
  movb %cs:vballs_critical_error_al, %al
  iret

  .section .bss.vballs_critical_error_entry, "aw", @nobits
vballs_critical_error_ss: .skip 2
vballs_critical_error_esp: .skip 4
vballs_critical_error_al: .skip 1

  .text
)");
