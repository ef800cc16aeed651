#pragma once

// What the keyboard handler makes of the bytes from the keyboard port: it
// notes Ctrl+Break, the pause key and Ctrl+PrtSc the moment they arrive and
// keeps them from the BIOS, which would otherwise clear the keyboard buffer,
// stop in its own pause loop inside the interrupt, or call int 1Bh.
//
// The byte sequences (scan code set 1, as the keyboard controller gives it):
//   Ctrl+Break   E0 46 with Ctrl held (101-key), 46 with Ctrl (83/84-key);
//                DOSBox 0.74 sends the Pause sequence with Ctrl held instead
//   Pause        E1 1D 45 E1 9D C5; Ctrl+NumLock, 45 with Ctrl held
//   Ctrl+PrtSc   E0 37 with Ctrl held; 37 with Ctrl on an 83/84-key keyboard,
//                where there is no E0 and 37 is the PrtSc key itself
//
// It also keeps the pause as the BIOS would: from a pause on, the next key
// pressed that would reach the keyboard buffer is swallowed and noted as
// the pause's end (Ins is swallowed and the pause stays); Shift, Ctrl, Alt,
// the lock keys and every key release still reach the BIOS, and keys that
// were in the buffer before the pause stay there. A Ctrl+Break or another
// Pause ends the pause, noted as itself.

#include <cstdint>

#include "platform/platform.h"

namespace vballs::dos {

struct KeyVerdict {
  bool swallow = false;   // the BIOS never sees this byte
  bool after_e0 = false;  // a swallowed byte that the BIOS's E0 state expects
  platform::KeyboardNote note = platform::KeyboardNote::none;
};

class BreakKeys {
 public:
  // One byte from port 60h. `ctrl_held`: the BIOS's Ctrl flag (0040:0017
  // bit 2); `enhanced`: a 101/102-key keyboard (0040:0096 bit 4).
  KeyVerdict on_byte(std::uint8_t byte, bool ctrl_held, bool enhanced);

 private:
  // The note of a Pause or Ctrl+Break, with the pause kept up to date.
  platform::KeyboardNote noted(platform::KeyboardNote note);

  std::uint8_t pause_bytes_left_ = 0;  // of an E1 sequence
  bool after_e0_ = false;
  bool paused_ = false;
};

}  // namespace vballs::dos
