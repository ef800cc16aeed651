#pragma once

// The assembler macro of a hardware interrupt's entry, for the top-level asm
// of the files that define one:
//
//   asm(VBALLS_HARDWARE_ENTRY_MACRO
//       "vballs_hardware_entry NAME, WORK, STACK, STACK_BYTES, OLD\n");
//
// NAME saves every register, sets DS = ES = SS = CS, moves to the top of
// STACK (STACK_BYTES long; the interrupted code may be DOS or the BIOS, on a
// stack of theirs), calls `bool WORK()`, puts everything back and then
// returns from the interrupt (false) or jumps on to the handler whose
// offset:segment vector OLD holds (true).
//
// `iret` here is the 16-bit one (clang's `iretl` would pop a 32-bit frame),
// the call is `calll` because the C++ functions return with `retl`.

#define VBALLS_HARDWARE_ENTRY_MACRO \
  R"(
  .macro vballs_hardware_entry name, work, stack, stack_bytes, old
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
  movl $(\stack + \stack_bytes), %esp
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
)"
