#pragma once

// The assembler macros of the two halves of an interrupt's entry that calls
// C++, for the top-level asm of the files that define one (once a file:
// VBALLS_HARDWARE_ENTRY_MACRO brings them along):
//
//   NAME:
//     (what comes first: a test of AH, a jump on)
//     vballs_entry_enter NAME, SCRATCH, STACK_TOP, KEEP
//     calll WORK
//     vballs_entry_leave NAME
//     (AL of WORK's answer in NAME_result; every register as it came)
//
// The enter half saves every register, sets DS = ES = CS through SCRATCH (a
// 16-bit register), runs KEEP if given (a macro's name: it copies what WORK
// wants of the registers as they came, all of them still standing but
// SCRATCH), then keeps the interrupted SS:ESP (the interrupted code may be
// DOS or the BIOS, on a stack of theirs) and moves SS:ESP to STACK_TOP. The
// leave half notes AL in NAME_result, goes back to the kept stack and puts
// every register back; DS is the interrupted code's again, so NAME_result
// is read through CS.
//
// The call is `calll` because the C++ functions return with `retl`.

#define VBALLS_ENTRY_HALVES_MACRO \
  R"(
  .macro vballs_entry_enter name, scratch, stack_top, keep
  pushw %ds
  pushal
  pushw %es
  pushw %fs
  pushw %gs
  movw %cs, \scratch
  movw \scratch, %ds
  movw \scratch, %es
  \keep
  movw %ss, \name\()_ss
  movl %esp, \name\()_esp
  movw \scratch, %ss
  movl $(\stack_top), %esp
  cld
  .pushsection .bss.\name, "aw", @nobits
\name\()_ss: .skip 2
\name\()_esp: .skip 4
\name\()_result: .skip 1
  .popsection
  .endm

  .macro vballs_entry_leave name
  movb %al, \name\()_result
  movw \name\()_ss, %ss
  movl \name\()_esp, %esp
  popw %gs
  popw %fs
  popw %es
  popal
  popw %ds
  .endm
)"
