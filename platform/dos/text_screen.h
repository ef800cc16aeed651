#pragma once

// The colour text screen: cells written straight into the text buffer at
// B800h, scrolling and the cursor through the video BIOS (int 10h). The
// first use looks at the display and switches anything but the 80x25 colour
// text mode to it.

#include <cstdint>
#include <optional>

#include "platform/platform.h"

namespace vballs::dos {

class TextScreen {
 public:
  void put_cell(platform::CursorPos at, platform::Cell cell);
  void scroll_up(int top, int bottom, std::uint8_t attr);
  void clear(std::uint8_t attr);
  // The print position; the hardware cursor follows at sync_cursor(). It
  // may stand in column 81, past the edge, where the BIOS cursor cannot.
  void move_cursor(platform::CursorPos at);
  void set_cursor_shape(platform::CursorShape shape);
  // Puts the BIOS cursor where the print position is.
  void sync_cursor();
  // Where the BIOS cursor stands (after a command has written).
  platform::CursorPos bios_cursor();
  // The shape the screen had before the program changed it, if it did.
  void restore_cursor_shape();
  // A command may have left any shape: the next shape asked for is set.
  void forget_cursor_shape() { shape_.reset(); }

 private:
  void take();

  bool taken_ = false;
  bool cursor_moved_ = false;
  platform::CursorPos cursor_{};
  std::optional<platform::CursorShape> shape_ = platform::CursorShape::normal;
  std::uint16_t normal_shape_ = 0x0607;
  std::uint16_t page_offset_ = 0;
  std::uint8_t page_ = 0;
};

}  // namespace vballs::dos
