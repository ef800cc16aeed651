// PLAINKBD.COM PROGRAM [TAIL]: runs PROGRAM (DUMP.COM, say) with TAIL on a
// BIOS that answers int 15h AH=C0h, the system configuration, with
// "unsupported": a program that asks whether the BIOS's keyboard handler
// calls the keyboard intercept (int 15h AH=4Fh) is told it does not, and
// must watch the keys from int 9 itself. Every other int 15h call goes on to
// the BIOS; the vector is put back when PROGRAM ends.

#include <cstdint>

#include "platform/dos/dos_calls.h"
#include "platform/dos/machine.h"

extern "C" {
vballs::dos::FarPointer vballs_old_system_services;
void vballs_no_configuration_entry();
}

// Carry set and AH = 86h in the flags the caller gets back.
asm(R"(
  .section .text.vballs_no_configuration_entry, "ax", @progbits
  .globl vballs_no_configuration_entry
vballs_no_configuration_entry:
  cmpb $0xC0, %ah
  je 1f
  ljmpw *%cs:vballs_old_system_services
1:
  movb $0x86, %ah
  pushw %bp
  movw %sp, %bp
  orw $1, 6(%bp)
  popw %bp
  iret
  .text
)");

namespace {

using namespace vballs::dos;

constexpr std::uint8_t kSystemServicesVector = 0x15;

char program[64];
std::uint8_t tail[128];

}  // namespace

int main(int, char**) {
  // PSP:80h: a count byte, then " PROGRAM TAIL" and a CR.
  std::uint16_t psp = program_segment();
  std::uint16_t at = 0x81;
  std::uint16_t end = static_cast<std::uint16_t>(0x81 + peek<std::uint8_t>(psp, 0x80));
  while (at < end && peek<char>(psp, at) == ' ') ++at;
  std::size_t length = 0;
  for (char c; at < end && (c = peek<char>(psp, at)) != ' ' && length + 1 < sizeof program; ++at) {
    program[length++] = c;
  }
  program[length] = '\0';
  std::uint8_t count = 0;
  for (; at < end && count + 2 < static_cast<int>(sizeof tail); ++at) {
    tail[1 + count++] = static_cast<std::uint8_t>(peek<char>(psp, at));
  }
  tail[0] = count;
  tail[1 + count] = '\r';

  vballs_old_system_services = read_vector(kSystemServicesVector);
  write_vector(
      kSystemServicesVector,
      FarPointer{offset_of(reinterpret_cast<const void*>(vballs_no_configuration_entry)), psp});
  Result ran = execute(program, tail);
  write_vector(kSystemServicesVector, vballs_old_system_services);
  return ran.ok() ? child_exit_code() : 1;
}
