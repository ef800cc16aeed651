#pragma once

// What the start-up makes of its probes of the processor and the x87. The
// probes themselves are instructions (start.cpp); the CPU's run before any
// compiled code, with 8086 instructions only, and look its verdict up in a
// table made from cpu_runs_vballs().

#include <cstdint>

namespace vballs::dos {

// The CPU probe's findings, as bits of the table's index.
inline constexpr std::uint8_t kFlagsTopStuck = 0x01;     // 8086/80186: flags bits 12-15 always set
inline constexpr std::uint8_t kFlagsTopSettable = 0x02;  // 386 and later in real mode
// SMSW's PE bit, probed only where bits 12-15 were not stuck (an 8086
// takes SMSW's first byte for POP CS): the program runs in a virtual-8086
// task under a memory manager, which only a 386 or later has. Such a monitor
// may report IOPL and NT as 0 to PUSHF and POPF, so that the flags look like
// a 286's.
inline constexpr std::uint8_t kProtectedMode = 0x04;
inline constexpr std::uint8_t kCpuProbeCount = 8;

// clang's 16-bit code uses 32-bit registers: a 386 or later.
constexpr bool cpu_runs_vballs(std::uint8_t found) {
  if (found & kFlagsTopStuck) return false;
  return (found & (kFlagsTopSettable | kProtectedMode)) != 0;
}

// The x87 probe's findings.
struct X87Probe {
  // CR0's EM bit (SMSW, in real and virtual-8086 mode alike): every x87
  // instruction raises exception 7, which DOS leaves at a bare IRET, so it
  // would run again for ever. Nothing else is probed then.
  bool emulated = false;
  // FNINIT clears the status word (FNSTSW stores 0) and sets the control
  // word's usual bits: an x87 answered.
  bool status_cleared = false;
  bool control_word_set = false;
  // -inf compares below +inf after FNINIT: a 387 or later, whose infinity is
  // always affine. A 287 starts projective, where +inf equals -inf, and has
  // no FUCOM/FUCOMPP, which clang's code uses for comparisons.
  bool infinities_ordered = false;
};

constexpr bool x87_runs_vballs(X87Probe found) {
  return !found.emulated && found.status_cleared && found.control_word_set &&
         found.infinities_ordered;
}

}  // namespace vballs::dos
