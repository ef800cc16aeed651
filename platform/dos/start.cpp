// The start of a .COM program: DOS jumps to offset 100h with CS = DS = ES =
// SS = the PSP and SP near the top of the segment, and gives the program all
// free memory. Before any compiled code runs, the processor is checked with
// 8086 instructions only (clang's 16-bit code uses 32-bit registers), and
// the memory DOS gave is checked to hold the program's stack; then the stack
// moves to the end of the BSS, the BSS is zeroed (DOS leaves whatever the
// last program left there), the x87 is checked, the memory block is shrunk
// to the program so that the programs it starts get the rest, and the
// constructors run.

#include <cstdint>

#include "platform/dos/dos_calls.h"
#include "platform/dos/machine.h"

extern "C" {
extern void (*__init_array_start[])();
extern void (*__init_array_end[])();
extern char __com_paragraphs[];
[[noreturn]] void vballs_dos_start();
}

// Freestanding, main is an ordinary function, called here like any other.
int main(int argc, char** argv);

asm(R"(
  .section .startup, "ax", @progbits
  .globl _start
_start:
  cld
  # An 8086 keeps flags bits 12-15 set, a 286 in real mode keeps them clear;
  # only a 386 or later lets them be changed both ways.
  pushf
  pop %ax
  mov %ax, %cx
  and $0x0FFF, %ax
  push %ax
  popf
  pushf
  pop %ax
  and $0xF000, %ax
  cmp $0xF000, %ax
  je 1f
  mov %cx, %ax
  or $0xF000, %ax
  push %ax
  popf
  pushf
  pop %ax
  push %cx
  popf
  test $0xF000, %ax
  jz 1f

  # DOS put the stack at the top of the memory it gave; it must reach past
  # the program's own stack, or the program does not fit.
  mov 2, %ax
  mov %cs, %dx
  sub %dx, %ax
  cmp $__com_paragraphs, %ax
  jb 2f

  cli
  movl $__stack_top, %esp
  sti
  xor %ax, %ax
  mov $__bss_start, %di
  mov $__bss_end, %cx
  sub %di, %cx
  rep stosb
  calll vballs_dos_start

1:
  mov $vballs_needs_386, %dx
  jmp 3f
2:
  mov $vballs_needs_memory, %dx
3:
  mov $0x09, %ah
  int $0x21
  int $0x20

vballs_needs_386:
  .ascii "VBALLS needs an 80386 or later processor.\r\n$"
vballs_needs_memory:
  .ascii "Out of memory\r\n$"
)");

namespace vballs::dos {
namespace {

// FNINIT clears the status word of a present x87; without one the store
// leaves memory as it was. No FWAIT form: with no x87 it could wait forever.
bool has_x87() {
  volatile std::uint16_t status = 0x5A5A;
  volatile std::uint16_t control = 0;
  asm volatile("fninit; fnstsw %0" : "=m"(status));
  if ((status & 0xFF) != 0) return false;
  asm volatile("fnstcw %0" : "=m"(control));
  return (control & 0x103F) == 0x003F;
}

}  // namespace
}  // namespace vballs::dos

extern "C" void vballs_dos_start() {
  using namespace vballs::dos;
  if (!has_x87()) {
    write_dos_string("VBALLS needs a math coprocessor (80387 or compatible).\r\n");
    end_program(0);
  }
  // The block ends with the stack; writing past there after the shrink
  // would break DOS's chain of memory blocks.
  resize_program_block(offset_of(__com_paragraphs));
  for (void (**constructor)() = __init_array_start; constructor != __init_array_end;
       ++constructor) {
    (*constructor)();
  }
  end_program(static_cast<std::uint8_t>(main(0, nullptr)));
}
