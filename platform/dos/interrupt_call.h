#pragma once

// A software interrupt into DOS or the BIOS with the 16-bit registers it
// takes and gives back. DS and ES are the program's own (= CS) on the way in
// and stay so; calls that need another segment in DS or ES, or that destroy
// them, have asm of their own.

#include <cstdint>

namespace vballs::dos {

struct Registers {
  std::uint16_t ax = 0;
  std::uint16_t bx = 0;
  std::uint16_t cx = 0;
  std::uint16_t dx = 0;
  std::uint16_t si = 0;
  std::uint16_t di = 0;

  std::uint8_t al() const { return static_cast<std::uint8_t>(ax); }
  std::uint8_t ah() const { return static_cast<std::uint8_t>(ax >> 8); }
};

// The high and low byte as one 16-bit register value.
constexpr std::uint16_t pair(std::uint8_t high, std::uint8_t low) {
  return static_cast<std::uint16_t>(high << 8 | low);
}

// Returns the carry flag, which DOS sets on failure. BP is kept across the
// call: some BIOSes change it in their scroll functions.
template <std::uint8_t Vector>
inline bool interrupt(Registers& r) {
  bool carry;
  asm volatile("pushl %%ebp; int %[vector]; popl %%ebp"
               : "+a"(r.ax), "+b"(r.bx), "+c"(r.cx), "+d"(r.dx), "+S"(r.si), "+D"(r.di),
                 "=@ccc"(carry)
               : [vector] "i"(Vector)
               : "memory", "cc");
  return carry;
}

inline bool dos(Registers& r) { return interrupt<0x21>(r); }

}  // namespace vballs::dos
