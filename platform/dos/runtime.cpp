// What the compiler's code calls on its own: the memory functions (for
// copies and clears of objects) and the traps of the pure-virtual call and
// the delete that cannot happen; the traps leave through the one way out.
// memset, memcpy and memmove are string instructions, so that the compiler
// cannot turn them back into calls of themselves; memcmp, memchr and strlen
// are the plain loops of platform/plain_memory_functions.h. ES = DS
// throughout the program.

#include <cstddef>

#include "platform/dos/dos_calls.h"
#include "platform/dos/program_exit.h"

extern "C" {

void* memset(void* to, int byte, std::size_t count) {
  void* d = to;
  asm volatile("rep stosb %%al, %%es:(%%edi)" : "+D"(d), "+c"(count) : "a"(byte) : "memory");
  return to;
}

void* memcpy(void* to, const void* from, std::size_t count) {
  void* d = to;
  asm volatile("rep movsb %%ds:(%%esi), %%es:(%%edi)"
               : "+D"(d), "+S"(from), "+c"(count)
               :
               : "memory");
  return to;
}

void* memmove(void* to, const void* from, std::size_t count) {
  if (to <= from || static_cast<const char*>(from) + count <= static_cast<char*>(to)) {
    return memcpy(to, from, count);
  }
  // Overlapping with the source first: copy from the end down.
  void* d = static_cast<char*>(to) + count - 1;
  const void* s = static_cast<const char*>(from) + count - 1;
  asm volatile("std; rep movsb %%ds:(%%esi), %%es:(%%edi); cld"
               : "+D"(d), "+S"(s), "+c"(count)
               :
               : "memory");
  return to;
}

#include "platform/plain_memory_functions.h"

// A call through an object under construction: a fault of the program.
[[noreturn]] void __cxa_pure_virtual() {
  vballs::dos::write_dos_string("VBALLS: pure virtual call\r\n");
  vballs::dos::leave_program(1);
}

}  // extern "C"

// The deleting destructors of classes with virtual destructors name these;
// nothing is ever allocated, so nothing is ever deleted.
namespace {
[[noreturn]] void deleted() {
  vballs::dos::write_dos_string("VBALLS: delete without new\r\n");
  vballs::dos::leave_program(1);
}
}  // namespace
void operator delete(void*) noexcept { deleted(); }
void operator delete(void*, std::size_t) noexcept { deleted(); }
