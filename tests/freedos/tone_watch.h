#pragma once

// Whether VBALLS.COM's tones sound, from outside: its timer handler is in
// int 8 while they do. Made at the prompt, where the program's int 1Bh
// handler tells its segment.

#include <chrono>
#include <cstdint>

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

}  // namespace vballs::freedos_test
