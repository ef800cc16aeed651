#pragma once

// The cursor shapes of the line editor as the start and end scan lines that
// the video BIOS takes (int 10h AH=01h, CH = start, CL = end).

#include <cstdint>

#include "platform/platform.h"

namespace vballs::dos {

// CH bit 5 turns the cursor off, on the 6845 of the CGA as on EGA and VGA.
inline constexpr std::uint16_t kCursorOff = 0x2000;

// What the BIOS data tells about the character cell.
struct CharacterCell {
  // Scan lines per character (0040:0085); 0 where no EGA or VGA BIOS keeps it.
  std::uint8_t height = 0;
  // EGA/VGA cursor emulation (0040:0087 bit 0 clear): the BIOS takes the
  // shape in the CGA's 8-line terms and scales it to the cell.
  bool emulated = true;
};

// What the BIOS data says of the cell: 0040:0085's scan lines, 0040:0087's
// bit 0 (set: no emulation). Where neither is kept (no EGA or VGA BIOS), a
// monochrome adapter's cell has 14 scan lines and a CGA's 8.
CharacterCell character_cell(std::uint8_t height, std::uint8_t video_control, bool monochrome);

// `normal` is the shape the system had when the program took the screen.
// Overwrite mode: the usual DOS underline, the last two lines but one; insert
// mode: the lower half of the cell.
std::uint16_t cursor_scan_lines(platform::CursorShape shape, CharacterCell cell,
                                std::uint16_t normal);

}  // namespace vballs::dos
