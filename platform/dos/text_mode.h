#pragma once

// Which of the BIOS's video modes the text screen can draw in, and where
// its text buffer lies. The screen asks for the 80x25 colour text mode; a
// monochrome adapter (MDA, Hercules) answers with its own 80x25 text mode 7
// instead, whose buffer is at B000h and whose character cell has 14 scan
// lines.

#include <cstdint>
#include <optional>

namespace vballs::dos {

inline constexpr std::uint8_t kColourText80 = 3;
inline constexpr std::uint8_t kMonochromeText80 = 7;

struct TextMode {
  std::uint8_t mode = kColourText80;
  std::uint16_t buffer_segment = 0xB800;
  bool monochrome = false;
};

// The mode as 0040:0049 holds it (bit 7, "do not clear", is dropped) and
// the columns of 0040:004A; none for a mode the screen cannot draw in.
std::optional<TextMode> text_mode_of(std::uint8_t mode_byte, std::uint16_t columns);

// Whether the display is in `wanted` with 25 rows (`rows_less_one` from
// 0040:0084, 0 where no EGA or VGA BIOS keeps it).
bool showing(const TextMode& wanted, std::uint8_t mode_byte, std::uint16_t columns,
             std::uint8_t rows_less_one);

}  // namespace vballs::dos
