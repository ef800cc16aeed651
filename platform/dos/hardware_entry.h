#pragma once

// The assembler macro of a hardware interrupt's entry, for the top-level asm
// of the files that define one:
//
//   asm(VBALLS_HARDWARE_ENTRY_MACRO
//       "vballs_hardware_entry NAME, WORK, STACK, STACK_BYTES, OLD\n");
//
// NAME saves every register, sets DS = ES = SS = CS, moves to the top of
// STACK (STACK_BYTES long), calls `bool WORK()`, puts everything back and
// then returns from the interrupt (false) or jumps on to the handler whose
// offset:segment vector OLD holds (true): the halves of entry_halves.h,
// which come along with this macro.
//
// `iret` here is the 16-bit one (clang's `iretl` would pop a 32-bit frame).

#include "platform/dos/entry_halves.h"

#define VBALLS_HARDWARE_ENTRY_MACRO \
  VBALLS_ENTRY_HALVES_MACRO         \
  R"(
  .macro vballs_hardware_entry name, work, stack, stack_bytes, old
  .section .text.\name, "ax", @progbits
  .globl \name
\name:
  vballs_entry_enter \name, %ax, \stack+\stack_bytes
  calll \work
  vballs_entry_leave \name
  cmpb $0, %cs:\name\()_result
  jne 1f
  iret
1:
  ljmpw *%cs:\old
  .endm
)"
