#pragma once

// The two ways the keyboard handler can watch the keys. An AT BIOS that says
// so in its system configuration (int 15h AH=C0h, feature byte 1 bit 4)
// calls the keyboard intercept, int 15h AH=4Fh, from its own int 9 with each
// scan code in AL, after its one read of port 60h; a hook swallows the code
// by returning with carry clear. Where the BIOS does not, the handler goes
// in front of int 9, reads port 60h itself and chains to the BIOS, which
// reads the port again: a real keyboard controller holds its byte for both
// reads, QEMU's hands each read the next byte queued.

#include <cstdint>
#include <optional>

namespace vballs::dos {

// What int 15h AH=C0h answered: the table's length word and feature byte 1;
// none when the BIOS has no table (carry set, or AH not 0).
struct SystemConfiguration {
  std::uint16_t length = 0;
  std::uint8_t feature1 = 0;
};

// Whether the BIOS calls the keyboard intercept from its int 9.
bool calls_keyboard_intercept(std::optional<SystemConfiguration> configuration);

}  // namespace vballs::dos
