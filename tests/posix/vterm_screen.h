#pragma once

// A terminal emulator (libvterm) to read what the terminal code writes as a
// terminal would show it: the character, colours and blink of each cell,
// the cursor and its shape.

#include <vterm.h>

#include <string>
#include <string_view>

namespace vballs::posix::testing {

struct ShownCell {
  char32_t ch = U' ';
  int fg = -1;  // ANSI colour index 0-15; -1 the terminal's default
  int bg = -1;
  bool blink = false;
  bool bold = false;
};

class VtermScreen {
 public:
  VtermScreen(int rows, int columns) : rows_(rows), columns_(columns) {
    vt_ = vterm_new(rows, columns);
    vterm_set_utf8(vt_, 1);
    screen_ = vterm_obtain_screen(vt_);
    callbacks_.movecursor = &VtermScreen::on_move_cursor;
    callbacks_.settermprop = &VtermScreen::on_term_prop;
    vterm_screen_set_callbacks(screen_, &callbacks_, this);
    vterm_screen_reset(screen_, 1);
  }
  ~VtermScreen() { vterm_free(vt_); }
  VtermScreen(const VtermScreen&) = delete;
  VtermScreen& operator=(const VtermScreen&) = delete;

  void feed(std::string_view bytes) {
    if (!bytes.empty()) vterm_input_write(vt_, bytes.data(), bytes.size());
  }

  // Row and column from 1.
  ShownCell at(int row, int column) const {
    VTermScreenCell cell{};
    vterm_screen_get_cell(screen_, VTermPos{row - 1, column - 1}, &cell);
    ShownCell shown;
    shown.ch = cell.chars[0] == 0 ? U' ' : static_cast<char32_t>(cell.chars[0]);
    shown.fg = colour_index(cell.fg, true);
    shown.bg = colour_index(cell.bg, false);
    shown.blink = cell.attrs.blink != 0;
    shown.bold = cell.attrs.bold != 0;
    return shown;
  }

  // The characters of a row, for messages and quick checks (ASCII only).
  std::string row_text(int row) const {
    std::string text;
    for (int column = 1; column <= columns_; ++column) {
      char32_t ch = at(row, column).ch;
      text += ch < 0x80 ? static_cast<char>(ch) : '?';
    }
    return text;
  }

  int cursor_row() const { return cursor_.row + 1; }
  int cursor_column() const { return cursor_.col + 1; }
  bool cursor_visible() const { return cursor_visible_; }
  int cursor_shape() const { return cursor_shape_; }  // VTERM_PROP_CURSORSHAPE_*
  int rows() const { return rows_; }
  int columns() const { return columns_; }

 private:
  static int colour_index(const VTermColor& colour, bool foreground) {
    if (foreground && VTERM_COLOR_IS_DEFAULT_FG(&colour)) return -1;
    if (!foreground && VTERM_COLOR_IS_DEFAULT_BG(&colour)) return -1;
    if (VTERM_COLOR_IS_INDEXED(&colour)) return colour.indexed.idx;
    return -2;  // an RGB colour: nothing here sends one
  }
  static int on_move_cursor(VTermPos pos, VTermPos, int, void* user) {
    static_cast<VtermScreen*>(user)->cursor_ = pos;
    return 1;
  }
  static int on_term_prop(VTermProp prop, VTermValue* value, void* user) {
    auto* self = static_cast<VtermScreen*>(user);
    if (prop == VTERM_PROP_CURSORVISIBLE) self->cursor_visible_ = value->boolean != 0;
    if (prop == VTERM_PROP_CURSORSHAPE) self->cursor_shape_ = value->number;
    return 1;
  }

  int rows_;
  int columns_;
  VTerm* vt_ = nullptr;
  VTermScreen* screen_ = nullptr;
  VTermScreenCallbacks callbacks_{};
  VTermPos cursor_{0, 0};
  bool cursor_visible_ = true;
  int cursor_shape_ = VTERM_PROP_CURSORSHAPE_BLOCK;
};

}  // namespace vballs::posix::testing
