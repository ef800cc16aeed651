#include "platform/dos/text_screen.h"

#include "platform/dos/dos_calls.h"
#include "platform/dos/interrupt_call.h"
#include "platform/dos/machine.h"
#include "platform/dos/program_exit.h"

namespace vballs::dos {
namespace {

// The BIOS data of the display.
constexpr std::uint16_t kVideoMode = 0x49;
constexpr std::uint16_t kColumns = 0x4A;
constexpr std::uint16_t kPageOffset = 0x4E;
constexpr std::uint16_t kCursorShape = 0x60;
constexpr std::uint16_t kActivePage = 0x62;
constexpr std::uint16_t kRowsLessOne = 0x84;  // EGA and later; 0 on a CGA
constexpr std::uint16_t kCharacterHeight = 0x85;
constexpr std::uint16_t kVideoControl = 0x87;

void video(Registers& r) { interrupt<0x10>(r); }

std::uint8_t mode_byte() { return peek<std::uint8_t>(kBiosData, kVideoMode); }
std::uint16_t columns() { return peek<std::uint16_t>(kBiosData, kColumns); }

std::uint8_t bios_row(int row) { return static_cast<std::uint8_t>(row - 1); }

// The BIOS cursor cannot stand past the last column.
std::uint8_t bios_column(int column) {
  return static_cast<std::uint8_t>((column > platform::kColumns ? platform::kColumns : column) - 1);
}

}  // namespace

void TextScreen::read_display() {
  std::optional<TextMode> found = text_mode_of(mode_byte(), columns());
  cell_ = character_cell(peek<std::uint8_t>(kBiosData, kCharacterHeight),
                         peek<std::uint8_t>(kBiosData, kVideoControl),
                         found ? found->monochrome : mode_.monochrome);
  if (!seen_) normal_shape_ = peek<std::uint16_t>(kBiosData, kCursorShape);
  seen_ = true;
  page_ = peek<std::uint8_t>(kBiosData, kActivePage);
  page_offset_ = peek<std::uint16_t>(kBiosData, kPageOffset);
  read_cursor();
}

void TextScreen::read_cursor() {
  Registers r;
  r.ax = 0x0300;
  r.bx = pair(page_, 0);
  video(r);
  cursor_ = platform::CursorPos{(r.dx >> 8) + 1, (r.dx & 0xFF) + 1};
  cursor_moved_ = false;
}

void TextScreen::look() {
  if (hold_ != Hold::none) return;
  read_display();
  hold_ = Hold::looked;
}

void TextScreen::take() {
  if (hold_ == Hold::drawn) return;
  bool switched = false;
  if (!showing(mode_, mode_byte(), columns(), peek<std::uint8_t>(kBiosData, kRowsLessOne))) {
    Registers r;
    r.ax = mode_.mode;  // which also clears the screen and sets 25 rows
    video(r);
    switched = true;
  }
  // A monochrome adapter answers the colour mode with its own.
  std::optional<TextMode> found = text_mode_of(mode_byte(), columns());
  if (!found) {
    refused_ = true;  // nothing was changed on the screen
    write_dos_string("VBALLS needs a text display of 80 columns.\r\n");
    leave_program(0);
  }
  mode_ = *found;
  read_display();
  // The mode's own shape, which the BIOS has just set.
  if (switched) normal_shape_ = peek<std::uint16_t>(kBiosData, kCursorShape);
  hold_ = Hold::drawn;
}

void TextScreen::look_again() {
  hold_ = Hold::none;
  shape_.reset();  // a command may have left any shape: the next asked for is set
}

void TextScreen::put_cell(platform::CursorPos at, platform::Cell cell) {
  take();
  std::uint16_t offset = static_cast<std::uint16_t>(
      page_offset_ + ((at.row - 1) * platform::kColumns + (at.column - 1)) * 2);
  poke<std::uint16_t>(mode_.buffer_segment, offset, pair(cell.attr, cell.code));
}

void TextScreen::scroll_up(int top, int bottom, std::uint8_t attr) {
  take();
  Registers r;
  r.ax = 0x0601;
  r.bx = pair(attr, 0);
  r.cx = pair(bios_row(top), 0);
  r.dx = pair(bios_row(bottom), platform::kColumns - 1);
  video(r);
}

void TextScreen::clear(std::uint8_t attr) {
  take();
  Registers r;
  r.ax = 0x0600;  // a scroll of the whole screen by 0 rows blanks it
  r.bx = pair(attr, 0);
  r.cx = 0;
  r.dx = pair(platform::kRows - 1, platform::kColumns - 1);
  video(r);
}

void TextScreen::move_cursor(platform::CursorPos at) {
  look();
  if (at == cursor_) return;
  cursor_ = at;
  cursor_moved_ = true;
}

void TextScreen::sync_cursor() {
  if (hold_ == Hold::none || !cursor_moved_) return;
  cursor_moved_ = false;
  Registers r;
  r.ax = 0x0200;
  r.bx = pair(page_, 0);
  r.dx = pair(bios_row(cursor_.row), bios_column(cursor_.column));
  video(r);
}

void TextScreen::set_cursor_shape(platform::CursorShape shape) {
  look();
  sync_cursor();
  if (shape == shape_) return;
  shape_ = shape;
  Registers r;
  r.ax = 0x0100;
  r.cx = cursor_scan_lines(shape, cell_, normal_shape_);
  video(r);
}

platform::CursorPos TextScreen::bios_cursor() {
  look();
  read_cursor();
  return cursor_;
}

void TextScreen::restore_cursor_shape() {
  if (!seen_ || refused_) return;
  look();
  sync_cursor();
  set_cursor_shape(platform::CursorShape::normal);
}

}  // namespace vballs::dos
