#pragma once

// The text screen: cells written straight into the text buffer (B800h, or
// B000h on a monochrome adapter), scrolling and the cursor through the video
// BIOS (int 10h). The screen is looked at afresh after every command, which
// may leave another mode, page or row count: the first drawing after it
// switches a display that is not in the text mode to it, and the cursor
// follows the page shown.

#include <cstdint>
#include <optional>

#include "platform/dos/cursor_shape.h"
#include "platform/dos/text_mode.h"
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
  // After a command: the mode, page, rows and cursor shape may be any.
  void look_again();

 private:
  enum class Hold : std::uint8_t {
    none,    // not looked at since the start or the last command
    looked,  // page, cursor and cell known: the cursor can be placed
    drawn,   // in the text mode: cells can be written
  };
  // Reads what the BIOS data says of the display.
  void look();
  // In the text mode, switched to it if need be; refuses a display that
  // does not come to a text mode of 80 columns.
  void take();
  void read_display();
  // The print position from where the BIOS cursor of the page stands.
  void read_cursor();

  Hold hold_ = Hold::none;
  bool seen_ = false;     // looked at once: the shape found is the normal one
  bool refused_ = false;  // not a text display: the program ends
  bool cursor_moved_ = false;
  platform::CursorPos cursor_{};
  std::optional<platform::CursorShape> shape_ = platform::CursorShape::normal;
  std::uint16_t normal_shape_ = 0x0607;
  // The colour text mode until the BIOS answers with the monochrome one.
  TextMode mode_{};
  CharacterCell cell_{};
  std::uint16_t page_offset_ = 0;
  std::uint8_t page_ = 0;
};

}  // namespace vballs::dos
