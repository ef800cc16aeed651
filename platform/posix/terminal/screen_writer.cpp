#include "platform/posix/terminal/screen_writer.h"

#include <algorithm>
#include <utility>

#include "platform/posix/terminal/cp437.h"

namespace vballs::posix {

using platform::Cell;
using platform::CursorPos;
using platform::CursorShape;
using platform::kColumns;
using platform::kRows;

namespace {

constexpr int kWindowBottom = 24;

// The PC numbers its colours blue, green, red (bits 0, 1, 2); ANSI numbers
// them red, green, blue.
int ansi_colour(int pc_colour) {
  return ((pc_colour & 1) << 2) | (pc_colour & 2) | ((pc_colour & 4) >> 2);
}

int foreground_sgr(std::uint8_t attr) { return ((attr & 0x08) ? 90 : 30) + ansi_colour(attr & 7); }
int background_sgr(std::uint8_t attr) { return 40 + ansi_colour((attr >> 4) & 7); }

void append_number(std::string& out, int n) {
  char digits[12];
  int count = 0;
  do {
    digits[count++] = static_cast<char>('0' + n % 10);
    n /= 10;
  } while (n > 0);
  while (count > 0) out.push_back(digits[--count]);
}

}  // namespace

ScreenWriter::ScreenWriter(TerminalTraits traits) : traits_(traits) {
  for (auto& row : cells_) row.fill(Cell{});
}

void ScreenWriter::set_size(int rows, int columns) {
  rows_ = rows > 0 ? rows : kRows;
  columns_ = columns > 0 ? columns : kColumns;
}

CursorPos ScreenWriter::cursor_on_terminal() const {
  return {std::clamp(cursor_.row, 1, std::min(kRows, rows_)),
          std::clamp(cursor_.column, 1, std::min(kColumns, columns_))};
}

// A space shows only its background (a blinking space shows nothing
// either, but some consoles show blink as a bright background).
bool ScreenWriter::shows_as(Cell shown, Cell cell) {
  return shown.code == ' ' && cell.code == ' ' && (shown.attr & 0xF0) == (cell.attr & 0xF0);
}

bool ScreenWriter::blank_in_current_colour(int row, int from, int to) const {
  if (!term_attr_) return false;
  for (int column = from; column < to; ++column) {
    if (!known_[row - 1][column - 1]) return false;
    if (!shows_as(cells_[row - 1][column - 1], Cell{' ', *term_attr_})) return false;
  }
  return true;
}

void ScreenWriter::go_to(CursorPos at) {
  if (term_cursor_ == at) return;
  // A few blank cells ahead on the same row cost fewer bytes as spaces than
  // a cursor move, as long as the colour in force shows them alike.
  constexpr int kSpacesCheaperThanAMove = 3;
  if (term_cursor_ && term_cursor_->row == at.row && at.column > term_cursor_->column &&
      at.column - term_cursor_->column <= kSpacesCheaperThanAMove &&
      blank_in_current_colour(at.row, term_cursor_->column, at.column)) {
    out_.append(static_cast<std::size_t>(at.column - term_cursor_->column), ' ');
    term_cursor_ = at;
    return;
  }
  out_ += "\x1b[";
  if (term_cursor_ && term_cursor_->row == at.row) {
    append_number(out_, at.column);
    out_ += 'G';
  } else if (at != CursorPos{1, 1}) {
    append_number(out_, at.row);
    out_ += ';';
    append_number(out_, at.column);
    out_ += 'H';
  } else {
    out_ += 'H';
  }
  term_cursor_ = at;
}

void ScreenWriter::set_attr(std::uint8_t attr) {
  if (term_attr_ == attr) return;
  out_ += "\x1b[";
  bool first = true;
  auto param = [&](int n) {
    if (!first) out_ += ';';
    append_number(out_, n);
    first = false;
  };
  if (!term_attr_) {
    // From an unknown state every part is stated, after a reset.
    param(0);
    param(foreground_sgr(attr));
    param(background_sgr(attr));
    if (attr & 0x80) param(5);
  } else {
    std::uint8_t was = *term_attr_;
    if ((was & 0x0F) != (attr & 0x0F)) {
      if (traits_.bright_is_bold && (was & 0x08) && !(attr & 0x08)) param(22);
      param(foreground_sgr(attr));
    }
    if ((was & 0x70) != (attr & 0x70)) param(background_sgr(attr));
    if ((was & 0x80) != (attr & 0x80)) param((attr & 0x80) ? 5 : 25);
  }
  out_ += 'm';
  term_attr_ = attr;
}

void ScreenWriter::emit_cell(CursorPos at) {
  const Cell& c = cells_[at.row - 1][at.column - 1];
  go_to(at);
  set_attr(c.attr);
  if (traits_.utf8) {
    out_ += cp437_utf8(c.code);
  } else {
    out_ += cp437_ascii(c.code);
  }
  known_[at.row - 1][at.column - 1] = true;
  // In the last column the terminal holds a pending wrap; where the next
  // character would go is not worth guessing.
  if (at.column >= columns_) {
    term_cursor_.reset();
  } else {
    term_cursor_ = CursorPos{at.row, at.column + 1};
  }
}

void ScreenWriter::emit_row(int row) {
  if (row > rows_) return;
  int last = std::min(kColumns, columns_);
  for (int column = 1; column <= last; ++column) emit_cell({row, column});
}

void ScreenWriter::forget_cells() {
  for (auto& row : known_) row.fill(false);
}

void ScreenWriter::put_cell(CursorPos at, Cell cell) {
  if (at.row < 1 || at.row > kRows || at.column < 1 || at.column > kColumns) return;
  Cell& slot = cells_[at.row - 1][at.column - 1];
  bool& known = known_[at.row - 1][at.column - 1];
  // Spaces over a blank of the same background (the centring spaces of the
  // screen's texts, over the clear) change nothing that shows.
  if (known && (slot == cell || shows_as(slot, cell))) {
    slot = cell;
    return;
  }
  slot = cell;
  if (visible(at)) {
    emit_cell(at);
  } else {
    known = false;
  }
}

void ScreenWriter::scroll_up(int top, int bottom, std::uint8_t attr) {
  if (top < 1 || bottom > kRows || top > bottom) return;
  for (int row = top; row < bottom; ++row) {
    cells_[row - 1] = cells_[row];
    known_[row - 1] = known_[row];
  }
  cells_[bottom - 1].fill(Cell{' ', attr});
  known_[bottom - 1].fill(false);

  int visible_bottom = std::min(bottom, rows_);
  if (top > visible_bottom) return;
  if (top < visible_bottom) {
    // The terminal scrolls the rows itself: a scroll region over them and an
    // index (ESC D) on its last row. The text window's region is already
    // set; any other is set for the moment and put back.
    bool is_window = windowed() && top == 1 && visible_bottom == kWindowBottom;
    if (!is_window) {
      out_ += "\x1b[";
      append_number(out_, top);
      out_ += ';';
      append_number(out_, visible_bottom);
      out_ += 'r';
      term_cursor_.reset();
    }
    go_to({visible_bottom, 1});
    set_attr(attr);
    out_ += "\033D";
    if (!is_window) {
      out_ += windowed() ? "\x1b[1;24r" : "\x1b[r";
      term_cursor_.reset();
    }
    if (visible_bottom == bottom && traits_.back_colour_erase) {
      // The terminal filled the new row with spaces in the current
      // background, which is what the row holds.
      int last = std::min(kColumns, columns_);
      for (int column = 1; column <= last; ++column) known_[bottom - 1][column - 1] = true;
      return;
    }
  }
  // A row scrolled in from below the terminal's edge, or one without
  // background-colour erase: painted cell by cell.
  emit_row(visible_bottom);
}

void ScreenWriter::clear(std::uint8_t attr) {
  for (auto& row : cells_) row.fill(Cell{' ', attr});
  forget_cells();
  set_attr(attr);
  out_ += "\x1b[H\x1b[2J";
  term_cursor_ = CursorPos{1, 1};
  if (traits_.back_colour_erase) {
    int last_row = std::min(kRows, rows_);
    int last_column = std::min(kColumns, columns_);
    for (int row = 1; row <= last_row; ++row) {
      for (int column = 1; column <= last_column; ++column) known_[row - 1][column - 1] = true;
    }
    return;
  }
  for (int row = 1; row <= kRows; ++row) emit_row(row);
}

void ScreenWriter::move_cursor(CursorPos at) {
  cursor_ = {std::clamp(at.row, 1, kRows), std::clamp(at.column, 1, kColumns + 1)};
}

void ScreenWriter::set_cursor_shape(CursorShape shape) { shape_ = shape; }

void ScreenWriter::repaint() {
  out_ += windowed() ? "\x1b[1;24r" : "\x1b[r";
  out_ += "\x1b[0m\x1b[H\x1b[2J";
  term_cursor_ = CursorPos{1, 1};
  term_attr_.reset();
  term_visible_.reset();
  term_form_.reset();
  forget_cells();
  for (int row = 1; row <= kRows; ++row) emit_row(row);
}

std::string ScreenWriter::release_sequence() const {
  // ESC 7 and ESC 8 save and restore the cursor around DECSTBM, which homes
  // it.
  return "\0337\x1b[r\0338\x1b[0m\x1b[?25h" + normal_shape_sequence();
}

std::string ScreenWriter::scroll_region_sequence() const {
  if (!windowed()) return {};
  return "\0337\x1b[1;24r\0338";
}

void ScreenWriter::release(CursorPos at) {
  move_cursor(at);
  go_to(cursor_on_terminal());
  out_ += release_sequence();
  term_attr_.reset();
  term_visible_ = true;
  term_form_ = CursorShape::normal;
}

void ScreenWriter::take() {
  out_ += scroll_region_sequence();
  forget_cells();
  term_attr_.reset();
  term_visible_.reset();
  term_form_.reset();
  term_cursor_.reset();
}

void ScreenWriter::cursor_reported(CursorPos at) {
  term_cursor_ = at;
  cursor_ = {std::clamp(at.row, 1, kRows), std::clamp(at.column, 1, kColumns)};
}

void ScreenWriter::cursor_style_found(int style) {
  found_cursor_style_ = style;
  // The style sent last may not be this one.
  if (term_form_ == CursorShape::normal) term_form_.reset();
}

// The style the terminal told. DECSCUSR 0 is the terminal's own default
// where it told nothing (VTE, Konsole, tmux take it so), but xterm, which
// tells, takes 0 as a blinking block whatever its cursor was.
std::string ScreenWriter::normal_shape_sequence() const {
  if (traits_.linux_console) return "\x1b[?0c";
  if (found_cursor_style_) return "\x1b[" + std::to_string(*found_cursor_style_) + " q";
  return "\x1b[0 q";
}

void ScreenWriter::send_shape(CursorShape shape) {
  if (traits_.linux_console) {
    switch (shape) {
      case CursorShape::underline:
        out_ += "\x1b[?2c";
        break;
      case CursorShape::half_block:
        out_ += "\x1b[?4c";
        break;
      default:
        out_ += "\x1b[?0c";
        break;
    }
    return;
  }
  switch (shape) {
    case CursorShape::underline:
      out_ += "\x1b[4 q";
      break;
    case CursorShape::half_block:
      out_ += "\x1b[2 q";
      break;
    default:
      out_ += normal_shape_sequence();
      break;
  }
}

void ScreenWriter::sync_cursor() {
  if (shape_ == CursorShape::hidden) {
    if (term_visible_ != false) out_ += "\x1b[?25l";
    term_visible_ = false;
    go_to(cursor_on_terminal());
    return;
  }
  go_to(cursor_on_terminal());
  if (term_form_ != shape_) {
    send_shape(shape_);
    term_form_ = shape_;
  }
  if (term_visible_ != true) out_ += "\x1b[?25h";
  term_visible_ = true;
}

std::string ScreenWriter::take_output() { return std::exchange(out_, std::string()); }

}  // namespace vballs::posix
