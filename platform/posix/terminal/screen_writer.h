#pragma once

// The PC's 80x25 text screen drawn on an ANSI terminal: a shadow of the
// cells that the host put, and the bytes that bring the terminal to show
// them. Pure: it writes into a buffer and never touches a file, so that
// tests can read its output through a terminal emulator.
//
// What the terminal shows is tracked too (its colours, its cursor, and for
// each cell whether it is known to show the shadow's cell), so that only
// what changes is sent.

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "platform/platform.h"

namespace vballs::posix {

struct TerminalTraits {
  // The locale is UTF-8: glyphs go out as Unicode; otherwise as ASCII
  // stand-ins.
  bool utf8 = true;
  // Erasing and scrolling fill with the current background (terminfo's
  // bce); without it cleared cells are painted with explicit spaces.
  bool back_colour_erase = false;
  // The Linux console's own cursor shape codes (CSI ? n c) instead of
  // DECSCUSR.
  bool linux_console = false;
  // The bright colours are the dark ones in bold, as on the Linux console:
  // SGR 90-97 set the bold there and 30-37 keep it (only 0 and 22 clear
  // it), so a dark colour after a bright one clears the bold first.
  bool bright_is_bold = false;
};

class ScreenWriter {
 public:
  explicit ScreenWriter(TerminalTraits traits);

  // The terminal's size. A zero (a pseudo-terminal that nobody sized)
  // counts as 80x25. The picture takes the top-left 80x25 and is clipped to
  // what fits.
  void set_size(int rows, int columns);
  int rows() const { return rows_; }
  int columns() const { return columns_; }

  void put_cell(platform::CursorPos at, platform::Cell cell);
  void scroll_up(int top, int bottom, std::uint8_t attr);
  void clear(std::uint8_t attr);
  // Both are sent lazily, by sync_cursor.
  void move_cursor(platform::CursorPos at);
  void set_cursor_shape(platform::CursorShape shape);

  // Every visible cell drawn again on an erased screen, with the scroll
  // region, the colours and the cursor sent afresh: for a resize and after
  // the terminal was someone else's (job control).
  void repaint();

  // Gives the terminal back as it was found: full scroll region, colours
  // reset, the cursor at `at`, visible and in its normal shape.
  void release(platform::CursorPos at);
  // Takes the terminal again after it was given back: the scroll region is
  // sent and the cursor stays where it is. Nothing is repainted, but since
  // someone else drew on the screen no cell, colour or cursor state is
  // trusted any more.
  void take();
  // Where the terminal says its cursor is (its own row and column): the
  // model's cursor goes there, clamped to the 80x25 screen.
  void cursor_reported(platform::CursorPos at);
  // The terminal's cursor style when we found it (its DECSCUSR number, as
  // its answer to DECRQSS tells): the normal shape is that style from now
  // on.
  void cursor_style_found(int style);

  // Brings the terminal's cursor to the model's position and shape. Done
  // before the output is written out.
  void sync_cursor();

  // The bytes produced so far; the buffer is emptied.
  std::string take_output();
  std::size_t pending_bytes() const { return out_.size(); }

  platform::Cell cell(platform::CursorPos at) const { return cells_[at.row - 1][at.column - 1]; }
  platform::CursorPos cursor() const { return cursor_; }
  platform::CursorShape cursor_shape() const { return shape_; }

  // The sequences that give the terminal back (release without the cursor
  // move), for the signal handlers that cannot call release.
  std::string release_sequence() const;
  // The text window's scroll region, sent with the cursor saved around it
  // (DECSTBM homes the cursor); empty on a terminal of fewer than 25 rows.
  std::string scroll_region_sequence() const;

 private:
  bool visible(platform::CursorPos at) const { return at.row <= rows_ && at.column <= columns_; }
  bool windowed() const { return rows_ >= platform::kRows; }
  // The terminal position of the model's cursor (column 81 and rows or
  // columns beyond a small terminal are clamped).
  platform::CursorPos cursor_on_terminal() const;

  // Whether the terminal, showing `shown`, shows `cell` already.
  static bool shows_as(platform::Cell shown, platform::Cell cell);
  // Whether the known cells [from, to) of `row` show as spaces in the colour
  // in force on the terminal.
  bool blank_in_current_colour(int row, int from, int to) const;
  void go_to(platform::CursorPos at);
  void set_attr(std::uint8_t attr);
  void emit_cell(platform::CursorPos at);
  void emit_row(int row);
  void forget_cells();
  void send_shape(platform::CursorShape shape);
  std::string normal_shape_sequence() const;

  TerminalTraits traits_;
  int rows_ = platform::kRows;
  int columns_ = platform::kColumns;

  std::array<std::array<platform::Cell, platform::kColumns>, platform::kRows> cells_{};
  // Whether the terminal shows the shadow's cell; false after it was given
  // away or erased outside our knowledge.
  std::array<std::array<bool, platform::kColumns>, platform::kRows> known_{};
  platform::CursorPos cursor_{};
  platform::CursorShape shape_ = platform::CursorShape::normal;
  std::optional<int> found_cursor_style_;

  // The terminal's state as far as it is known; none: unknown.
  std::optional<platform::CursorPos> term_cursor_;
  std::optional<std::uint8_t> term_attr_;
  std::optional<bool> term_visible_;
  // The visible form last sent (underline, half block or normal).
  std::optional<platform::CursorShape> term_form_;

  std::string out_;
};

}  // namespace vballs::posix
