#include "platform/dos/text_screen.h"

#include "platform/dos/cursor_shape.h"
#include "platform/dos/interrupt_call.h"
#include "platform/dos/machine.h"

namespace vballs::dos {
namespace {

constexpr std::uint16_t kTextBuffer = 0xB800;
constexpr std::uint8_t kColourText80 = 3;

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

bool in_80x25_colour_text() {
  std::uint8_t mode = peek<std::uint8_t>(kBiosData, kVideoMode) & 0x7F;
  std::uint16_t columns = peek<std::uint16_t>(kBiosData, kColumns);
  std::uint8_t rows_less_one = peek<std::uint8_t>(kBiosData, kRowsLessOne);
  bool rows_25 = rows_less_one == 0 || rows_less_one == platform::kRows - 1;
  return mode == kColourText80 && columns == platform::kColumns && rows_25;
}

CharacterCell character_cell() {
  CharacterCell cell;
  cell.height = static_cast<std::uint8_t>(peek<std::uint16_t>(kBiosData, kCharacterHeight));
  cell.emulated = (peek<std::uint8_t>(kBiosData, kVideoControl) & 0x01) == 0;
  return cell;
}

std::uint8_t bios_row(int row) { return static_cast<std::uint8_t>(row - 1); }

// The BIOS cursor cannot stand past the last column.
std::uint8_t bios_column(int column) {
  return static_cast<std::uint8_t>((column > platform::kColumns ? platform::kColumns : column) - 1);
}

}  // namespace

void TextScreen::take() {
  if (taken_) return;
  taken_ = true;
  if (!in_80x25_colour_text()) {
    Registers r;
    r.ax = kColourText80;  // which also clears the screen and sets 25 rows
    video(r);
  }
  page_ = peek<std::uint8_t>(kBiosData, kActivePage);
  page_offset_ = peek<std::uint16_t>(kBiosData, kPageOffset);
  normal_shape_ = peek<std::uint16_t>(kBiosData, kCursorShape);
  Registers r;
  r.ax = 0x0300;
  r.bx = pair(page_, 0);
  video(r);
  cursor_ = platform::CursorPos{(r.dx >> 8) + 1, (r.dx & 0xFF) + 1};
}

void TextScreen::put_cell(platform::CursorPos at, platform::Cell cell) {
  take();
  std::uint16_t offset = static_cast<std::uint16_t>(
      page_offset_ + ((at.row - 1) * platform::kColumns + (at.column - 1)) * 2);
  poke<std::uint16_t>(kTextBuffer, offset, pair(cell.attr, cell.code));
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
  take();
  if (at == cursor_) return;
  cursor_ = at;
  cursor_moved_ = true;
}

void TextScreen::sync_cursor() {
  if (!taken_ || !cursor_moved_) return;
  cursor_moved_ = false;
  Registers r;
  r.ax = 0x0200;
  r.bx = pair(page_, 0);
  r.dx = pair(bios_row(cursor_.row), bios_column(cursor_.column));
  video(r);
}

void TextScreen::set_cursor_shape(platform::CursorShape shape) {
  take();
  sync_cursor();
  if (shape == shape_) return;
  shape_ = shape;
  Registers r;
  r.ax = 0x0100;
  r.cx = cursor_scan_lines(shape, character_cell(), normal_shape_);
  video(r);
}

platform::CursorPos TextScreen::bios_cursor() {
  take();
  Registers r;
  r.ax = 0x0300;
  r.bx = pair(page_, 0);
  video(r);
  cursor_ = platform::CursorPos{(r.dx >> 8) + 1, (r.dx & 0xFF) + 1};
  cursor_moved_ = false;
  return cursor_;
}

void TextScreen::restore_cursor_shape() {
  if (!taken_) return;
  sync_cursor();
  set_cursor_shape(platform::CursorShape::normal);
}

}  // namespace vballs::dos
