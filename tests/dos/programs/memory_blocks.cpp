// MEMBLKS.COM: stands in for the game as VORTANO.EXE and writes MEMBLKS.TXT,
// DOS's chain of memory blocks as the game finds it: one line a block,
// "SEGMENT OWNER PARAGRAPHS NAME" (the first three in hexadecimal; the
// owner is the PSP of the program that holds the block, 0 for a free one;
// the name is the one DOS 4 and later put in a program's block).

#include <cstdint>
#include <span>
#include <string_view>

#include "platform/dos/dos_calls.h"
#include "platform/dos/machine.h"

namespace {

using namespace vballs::dos;

// AH=52h: DOS's list of lists at ES:BX; the first block's segment is the
// word before it.
std::uint16_t first_block() {
  std::uint16_t segment;
  asm volatile(
      "pushw %%es\n\t"
      "movb $0x52, %%ah\n\t"
      "int $0x21\n\t"
      "movw %%es:-2(%%bx), %%ax\n\t"
      "popw %%es"
      : "=a"(segment)
      :
      : "ebx", "memory");
  return segment;
}

char line[64];
std::size_t length = 0;

void put_hex(std::uint16_t value) {
  for (int shift = 12; shift >= 0; shift -= 4)
    line[length++] = "0123456789ABCDEF"[(value >> shift) & 0xF];
  line[length++] = ' ';
}

}  // namespace

int main(int, char**) {
  Result file = create_file("MEMBLKS.TXT");
  if (!file.ok()) return 1;
  std::uint16_t segment = first_block();
  for (int blocks = 0; blocks < 200; ++blocks) {
    char kind = peek<char>(segment, 0);
    if (kind != 'M' && kind != 'Z') break;
    std::uint16_t owner = peek<std::uint16_t>(segment, 1);
    std::uint16_t paragraphs = peek<std::uint16_t>(segment, 3);
    length = 0;
    put_hex(segment);
    put_hex(owner);
    put_hex(paragraphs);
    for (std::uint16_t i = 0; i < 8; ++i) {
      char c = peek<char>(segment, static_cast<std::uint16_t>(8 + i));
      if (c < ' ' || c > '~') break;
      line[length++] = c;
    }
    line[length++] = '\r';
    line[length++] = '\n';
    write_handle(file.value, std::span<const std::uint8_t>(
                                 reinterpret_cast<const std::uint8_t*>(line), length));
    if (kind == 'Z') break;
    segment = static_cast<std::uint16_t>(segment + paragraphs + 1);
  }
  close_handle(file.value);
  return 0;
}
