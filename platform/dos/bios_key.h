#pragma once

// A key from the BIOS keyboard buffer as the host knows it.

#include <cstdint>

#include "platform/platform.h"

namespace vballs::dos {

// A BIOS keyboard word (scan code high, character low): a character key
// gives its code; an extended key gives code 0 and its scan code. The gray
// keys of an enhanced keyboard come with E0h instead of 0 (int 16h AH=10h),
// which is their extended key, not the character 224 (that has scan 0: it
// was typed with Alt on the keypad).
platform::Key key_of_bios_word(std::uint16_t word);

}  // namespace vballs::dos
