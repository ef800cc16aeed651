#pragma once

// Whether VBALLS.COM's tones sound, from outside: its timer handler is in
// int 8 while they do. Made at the prompt, where the program's int 1Bh
// handler tells its segment.
//
// And a hold on them: the tone player moves on one timer interrupt at a
// time, so with IRQ 0 masked at the interrupt controller the tones stand
// still wherever they are, however slow or busy the host, while the
// keyboard's IRQ 1 goes on. (Stopping the machine would hold them too, but
// QEMU drops the keys typed while it is stopped.)

#include <chrono>
#include <cstdint>
#include <optional>

#include "tests/freedos/qemu_machine.h"

namespace vballs::freedos_test {

class ToneWatch {
 public:
  explicit ToneWatch(QemuMachine& pc) : pc_(pc), program_(pc.vector(0x1B) >> 16) {}

  bool tones_sound() { return pc_.vector(0x08) >> 16 == program_; }

  // Looks until the tones sound (or, with false, no longer sound), as long
  // as the machine's patience; whether they came to that.
  bool wait_until_tones_sound(bool sounding = true) {
    const auto deadline = std::chrono::steady_clock::now() + QemuMachine::patience();
    while (tones_sound() != sounding && std::chrono::steady_clock::now() < deadline) {
    }
    return tones_sound() == sounding;
  }

 private:
  QemuMachine& pc_;
  std::uint32_t program_;
};

// IRQ 0 masked from its making to release() (or its end). The BIOS clock
// stands still meanwhile; DOS's files on the floppy and FreeCom run through
// EXEC go on without it, as a run's settings rewrite and renames do.
class TimerHold {
 public:
  explicit TimerHold(QemuMachine& pc) : pc_(pc), mask_(pc.port_byte(kMaskPort)) {
    if (mask_) pc_.write_port(kMaskPort, static_cast<std::uint8_t>(*mask_ | kTimerIrq));
  }
  ~TimerHold() { release(); }
  TimerHold(const TimerHold&) = delete;
  TimerHold& operator=(const TimerHold&) = delete;

  // Whether the mask was read, and so set.
  bool holds() const { return mask_.has_value(); }

  // IRQ 0 as it was found, the rest of the mask as the machine has it now.
  void release() {
    if (!mask_) return;
    if (std::optional<std::uint8_t> now = pc_.port_byte(kMaskPort)) {
      pc_.write_port(kMaskPort,
                     static_cast<std::uint8_t>((*now & ~kTimerIrq) | (*mask_ & kTimerIrq)));
    }
    mask_.reset();
  }

 private:
  static constexpr std::uint16_t kMaskPort = 0x21;  // the master PIC's mask
  static constexpr std::uint8_t kTimerIrq = 0x01;

  QemuMachine& pc_;
  std::optional<std::uint8_t> mask_;
};

}  // namespace vballs::freedos_test
