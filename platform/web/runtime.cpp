// What the compiler's code calls on its own: the memory functions (for
// copies and clears of objects) and the traps of the pure-virtual call and
// of the delete that cannot happen, which end the run through the page.
// Plain loops, kept from being turned back into calls of themselves.

#include <cstddef>

#include "platform/web/imports.h"

extern "C" {

[[clang::no_builtin]] void* memset(void* to, int byte, std::size_t count) {
  unsigned char* d = static_cast<unsigned char*>(to);
  for (std::size_t i = 0; i < count; ++i) d[i] = static_cast<unsigned char>(byte);
  return to;
}

[[clang::no_builtin]] void* memcpy(void* to, const void* from, std::size_t count) {
  unsigned char* d = static_cast<unsigned char*>(to);
  const unsigned char* s = static_cast<const unsigned char*>(from);
  for (std::size_t i = 0; i < count; ++i) d[i] = s[i];
  return to;
}

[[clang::no_builtin]] void* memmove(void* to, const void* from, std::size_t count) {
  unsigned char* d = static_cast<unsigned char*>(to);
  const unsigned char* s = static_cast<const unsigned char*>(from);
  if (d <= s || s + count <= d) return memcpy(to, from, count);
  // Overlapping with the source first: copy from the end down.
  for (std::size_t i = count; i > 0; --i) d[i - 1] = s[i - 1];
  return to;
}

#include "platform/plain_memory_functions.h"

// A call through an object under construction: a fault of the program.
[[noreturn]] void __cxa_pure_virtual() {
  constexpr char kText[] = "VBALLS: pure virtual call\n";
  vballs::web::process_write_output(kText, sizeof kText - 1);
  vballs::web::process_exit(1);
}

}  // extern "C"

// The deleting destructors of classes with virtual destructors name these;
// nothing is ever allocated, so nothing is ever deleted.
namespace {
[[noreturn]] void deleted() {
  constexpr char kText[] = "VBALLS: delete without new\n";
  vballs::web::process_write_output(kText, sizeof kText - 1);
  vballs::web::process_exit(1);
}
}  // namespace
void operator delete(void*) noexcept { deleted(); }
void operator delete(void*, std::size_t) noexcept { deleted(); }
