// The start of a .COM program: DOS jumps to offset 100h with CS = DS = ES =
// SS = the PSP and SP near the top of the segment, and gives the program all
// free memory. Before any compiled code runs, the processor is checked with
// 8086 instructions only (clang's 16-bit code uses 32-bit registers), and
// the memory DOS gave is checked to hold the program's stack; then the stack
// moves to the end of the BSS, the BSS is zeroed (DOS leaves whatever the
// last program left there), the x87 is checked (a 387 or later, and not
// switched off by CR0's EM bit), the memory block is shrunk
// to the program so that the programs it starts get the rest, and the
// constructors run.

#include <cstdint>

#include "platform/dos/dos_calls.h"
#include "platform/dos/machine.h"
#include "platform/dos/processor_check.h"
#include "platform/dos/program_exit.h"

extern "C" {
extern void (*__init_array_start[])();
extern void (*__init_array_end[])();
extern char __com_paragraphs[];
[[noreturn]] void vballs_dos_start();
}

// Freestanding, main is an ordinary function, called here like any other.
int main(int argc, char** argv);

namespace {

// The CPU probe's verdicts by its findings, for the start-up's asm.
struct CpuVerdicts {
  std::uint8_t runs[vballs::dos::kCpuProbeCount];
};

constexpr CpuVerdicts cpu_verdicts() {
  CpuVerdicts verdicts{};
  for (std::uint8_t found = 0; found < vballs::dos::kCpuProbeCount; ++found) {
    verdicts.runs[found] = vballs::dos::cpu_runs_vballs(found) ? 1 : 0;
  }
  return verdicts;
}

}  // namespace

extern "C" [[gnu::used]] const CpuVerdicts vballs_cpu_verdicts = cpu_verdicts();
static_assert(vballs::dos::kFlagsTopStuck == 1 && vballs::dos::kFlagsTopSettable == 2 &&
                  vballs::dos::kProtectedMode == 4,
              "the bits the asm below sets");

asm(R"(
  .section .startup, "ax", @progbits
  .globl _start
_start:
  cld
  # The findings in BX (processor_check.h). An 8086 keeps flags bits 12-15
  # set, a 286 in real mode keeps them clear; only a 386 or later lets them
  # be changed both ways.
  xor %bx, %bx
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
  jne 4f
  or $1, %bl
  jmp 5f
4:
  mov %cx, %ax
  or $0xF000, %ax
  push %ax
  popf
  pushf
  pop %ax
  push %cx
  popf
  test $0xF000, %ax
  jz 6f
  or $2, %bl
6:
  smsw %ax
  test $1, %al
  jz 5f
  or $4, %bl
5:
  cmpb $0, vballs_cpu_verdicts(%bx)
  je 1f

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

X87Probe probe_x87() {
  X87Probe found;
  std::uint16_t machine_status;
  asm volatile("smsw %0" : "=r"(machine_status));
  found.emulated = (machine_status & 0x0004) != 0;
  if (found.emulated) return found;
  // Without an x87 the stores leave memory as it was. No FWAIT forms: with
  // no x87 they could wait for ever.
  volatile std::uint16_t status = 0x5A5A;
  volatile std::uint16_t control = 0;
  asm volatile("fninit; fnstsw %0" : "=m"(status));
  found.status_cleared = (status & 0xFF) == 0;
  if (!found.status_cleared) return found;
  asm volatile("fnstcw %0" : "=m"(control));
  found.control_word_set = (control & 0x103F) == 0x003F;
  if (!found.control_word_set) return found;
  // -inf against +inf: C0 alone (below) on a 387, C3 (equal) on a 287.
  static const std::uint32_t infinity = 0x7F800000;
  asm volatile("flds %1; fld %%st(0); fchs; fcompp; fnstsw %0; fninit"
               : "=m"(status)
               : "m"(infinity));
  found.infinities_ordered = (status & 0x4500) == 0x0100;
  return found;
}

}  // namespace
}  // namespace vballs::dos

extern "C" void vballs_dos_start() {
  using namespace vballs::dos;
  if (!x87_runs_vballs(probe_x87())) {
    write_dos_string("VBALLS needs a math coprocessor (80387 or compatible).\r\n");
    leave_program(0);
  }
  // The block ends with the stack; writing past there after the shrink
  // would break DOS's chain of memory blocks.
  resize_program_block(offset_of(__com_paragraphs));
  for (void (**constructor)() = __init_array_start; constructor != __init_array_end;
       ++constructor) {
    (*constructor)();
  }
  leave_program(static_cast<std::uint8_t>(main(0, nullptr)));
}
