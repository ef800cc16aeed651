#pragma once

// memcmp, memchr and strlen as plain loops, for the freestanding programs
// (VBALLS.COM, vballs.wasm), whose compiler calls them on its own: each
// program's runtime.cpp includes this once, inside its extern "C" block,
// after <cstddef>. Kept from being turned back into calls of themselves.

[[clang::no_builtin]] int memcmp(const void* a, const void* b, std::size_t count) {
  const unsigned char* x = static_cast<const unsigned char*>(a);
  const unsigned char* y = static_cast<const unsigned char*>(b);
  for (std::size_t i = 0; i < count; ++i) {
    if (x[i] != y[i]) return x[i] < y[i] ? -1 : 1;
  }
  return 0;
}

[[clang::no_builtin]] void* memchr(const void* in, int byte, std::size_t count) {
  const unsigned char* p = static_cast<const unsigned char*>(in);
  for (std::size_t i = 0; i < count; ++i) {
    if (p[i] == static_cast<unsigned char>(byte)) return const_cast<unsigned char*>(p + i);
  }
  return nullptr;
}

[[clang::no_builtin]] std::size_t strlen(const char* text) {
  std::size_t length = 0;
  while (text[length] != '\0') ++length;
  return length;
}
