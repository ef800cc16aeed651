#pragma once

// The PC under the program, reached directly: I/O ports, the interrupt flag,
// memory outside the program's segment and the interrupt vector table.
//
// The program runs in one 64 KiB segment that CS, DS, ES and SS share, with
// 32-bit near pointers whose upper half is 0. Far memory is reached through
// FS only: clang assumes ES = DS (it emits `rep stos %es:(%edi)` for
// memset), so ES is never left changed.

#include <cstdint>

namespace vballs::dos {

inline std::uint8_t in_port(std::uint16_t port) {
  std::uint8_t value;
  asm volatile("inb %1, %0" : "=a"(value) : "Nd"(port));
  return value;
}

inline void out_port(std::uint16_t port, std::uint8_t value) {
  asm volatile("outb %0, %1" : : "a"(value), "Nd"(port));
}

// The flags register, to put the interrupt flag back as it was.
inline std::uint16_t disable_interrupts() {
  std::uint16_t flags;
  asm volatile("pushfw; popw %0; cli" : "=r"(flags) : : "memory");
  return flags;
}

inline void restore_interrupts(std::uint16_t flags) {
  if (flags & 0x0200) asm volatile("sti" : : : "memory");
}

// Interrupts off for the life of the guard.
class InterruptsOff {
 public:
  InterruptsOff() : flags_(disable_interrupts()) {}
  ~InterruptsOff() { restore_interrupts(flags_); }
  InterruptsOff(const InterruptsOff&) = delete;
  InterruptsOff& operator=(const InterruptsOff&) = delete;

 private:
  std::uint16_t flags_;
};

// Sleeps until the next interrupt. With interrupts off before it, an
// interrupt that is already pending still ends the halt: sti takes effect
// only after the instruction that follows it.
inline void halt_until_interrupt() { asm volatile("sti; hlt" : : : "memory"); }

// Our own segment, as CS (= DS = ES = SS) holds it.
inline std::uint16_t program_segment() {
  std::uint16_t segment;
  asm("movw %%cs, %0" : "=r"(segment));
  return segment;
}

// The 16-bit offset of a near pointer, for a DOS or BIOS call.
inline std::uint16_t offset_of(const void* p) {
  return static_cast<std::uint16_t>(reinterpret_cast<std::uintptr_t>(p));
}

template <typename T>
inline T peek(std::uint16_t segment, std::uint16_t offset) {
  asm volatile("movw %0, %%fs" : : "r"(segment) : "memory");
  return *reinterpret_cast<volatile __seg_fs T*>(static_cast<std::uintptr_t>(offset));
}

template <typename T>
inline void poke(std::uint16_t segment, std::uint16_t offset, T value) {
  asm volatile("movw %0, %%fs" : : "r"(segment) : "memory");
  *reinterpret_cast<volatile __seg_fs T*>(static_cast<std::uintptr_t>(offset)) = value;
}

// The BIOS data area at 0040:0000.
inline constexpr std::uint16_t kBiosData = 0x0040;

// A real-mode interrupt vector: the handler's offset, then its segment.
struct FarPointer {
  std::uint16_t offset = 0;
  std::uint16_t segment = 0;
  friend bool operator==(FarPointer, FarPointer) = default;
};
static_assert(sizeof(FarPointer) == 4);

inline FarPointer read_vector(std::uint8_t number) {
  InterruptsOff off;
  std::uint16_t at = static_cast<std::uint16_t>(number * 4);
  return FarPointer{peek<std::uint16_t>(0, at), peek<std::uint16_t>(0, at + 2)};
}

// Written with interrupts off, so that no interrupt finds half a vector.
// The table is written directly rather than through DOS, because the timer
// handler puts its own vector back from inside the interrupt.
inline void write_vector(std::uint8_t number, FarPointer handler) {
  InterruptsOff off;
  std::uint16_t at = static_cast<std::uint16_t>(number * 4);
  poke<std::uint16_t>(0, at, handler.offset);
  poke<std::uint16_t>(0, at + 2, handler.segment);
}

}  // namespace vballs::dos
