#include "platform/dos/interrupt_entries.h"

extern "C" {

vballs::dos::FarPointer vballs_old_keyboard;
vballs::dos::FarPointer vballs_old_timer;
volatile std::uint8_t vballs_bios_break;
volatile std::uint8_t vballs_critical_code;
volatile std::uint8_t vballs_critical_noted;
std::uint8_t vballs_critical_answer;

// The handlers' own stacks. Neither handler turns interrupts on, so neither
// runs twice at once.
[[gnu::used]] alignas(16) std::uint8_t vballs_keyboard_stack[512];
[[gnu::used]] alignas(16) std::uint8_t vballs_timer_stack[512];

}  // extern "C"

// `iret` here is the 16-bit one (clang's `iretl` would pop a 32-bit frame),
// the call is `calll` because the C++ functions return with `retl`, and the
// jump to the old handler goes through its 4-byte offset:segment vector.
asm(R"(
  .macro vballs_hardware_entry name, work, stack, old
  .section .text.\name, "ax", @progbits
  .globl \name
\name:
  pushw %ds
  pushal
  pushw %es
  pushw %fs
  pushw %gs
  movw %cs, %ax
  movw %ax, %ds
  movw %ax, %es
  movw %ss, \name\()_ss
  movl %esp, \name\()_esp
  movw %ax, %ss
  movl $(\stack + 512), %esp
  cld
  calll \work
  movb %al, \name\()_chain
  movw \name\()_ss, %ss
  movl \name\()_esp, %esp
  popw %gs
  popw %fs
  popw %es
  popal
  popw %ds
  cmpb $0, %cs:\name\()_chain
  jne 1f
  iret
1:
  ljmpw *%cs:\old

  .section .bss.\name, "aw", @nobits
\name\()_ss: .skip 2
\name\()_esp: .skip 4
\name\()_chain: .skip 1
  .endm

  vballs_hardware_entry vballs_keyboard_entry, vballs_keyboard_interrupt, vballs_keyboard_stack, vballs_old_keyboard
  vballs_hardware_entry vballs_timer_entry, vballs_timer_interrupt, vballs_timer_stack, vballs_old_timer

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
