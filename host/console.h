#pragma once

// The text console: an 80x25 cell model with the colour in force and the
// cursor, mirrored to the platform's display as it changes, and the key
// poll of the key gate.

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

#include "host/text.h"
#include "platform/platform.h"

namespace vballs::host {

class Run;
class TonePlayer;

inline constexpr int kWindowBottom = 24;  // rows 1-24 scroll; row 25 does not

// The attribute byte of a colour: blink for foreground 16-31, background
// modulo 8, foreground modulo 16. attribute_of(30, 0) is 0x8E.
constexpr std::uint8_t attribute_of(int foreground, int background) {
  return static_cast<std::uint8_t>((foreground >= 16 ? 0x80 : 0) | ((background & 7) << 4) |
                                   (foreground & 15));
}

class Console {
 public:
  Console(platform::Platform& platform, Run& run, TonePlayer& tones);

  // Fills all 25 rows with spaces in the colour in force (row 25 gets the
  // function-key line when it is on); the cursor goes to row 1, column 1.
  void clear();
  // The display is already in 80x25 colour text mode: nothing happens.
  void select_text_mode_0();
  // Raises "Illegal function call" for a foreground above 31 or a
  // background above 15. A missing background keeps the current one.
  void set_colour(int foreground, std::optional<int> background = std::nullopt);
  // Writes the text at the cursor in the colour in force, then a new line
  // when asked. A character that would fall in column 81 goes to column 1 of
  // the next row; after 80 characters the cursor stands in column 81. Codes
  // 7 (bell), 9 (spaces to the next 8-column stop), 10 and 13 (new line),
  // 11 (home), 12 (clear) and 28-31 (cursor right, left, up, down) act as
  // control codes; every other code shows as its glyph. With the printer
  // echo on, each character and each new line (CR LF) goes to the printer.
  void write(std::string_view text, bool new_line);
  // Column 1 of the next row, scrolling the text window at row 24 in the
  // colour in force. Not echoed to the printer.
  void new_line();
  // The reports' new line: a carriage return, then a line feed whose scroll
  // fills the new row with the colour of the cell at the cursor, as the
  // PC's teletype output does; the colour in force is not used.
  void new_line_keeping_colours();
  // One character shown as its glyph (codes below 32 too), advancing the
  // cursor with the wrap at column 81, and echoed to the printer.
  void put_glyph(std::uint8_t code);
  // Writes as the reports do: at the cursor, keeping the colours that the
  // cells already have, wrapping as write() does but scrolling in the colour
  // of the last cell written; every code is a glyph and nothing goes to the
  // printer.
  void write_keeping_colours(std::string_view text);
  // Waits until the tone player is idle, then beeps.
  void bell();
  // Sends the text to the printer while the printer echo is on; a refused
  // byte raises "Device I/O error".
  void echo_to_printer(std::string_view text);
  // The key gate's poll: empty with no key waiting, one character, or code 0
  // and the scan code. With redirected input exhausted, the run ends.
  FixedText<2> poll_key();
  // Blocks until a key, a keyboard note or the end of redirected input is
  // waiting, so that the key gate does not spin between its polls.
  void wait_for_key();

  // The function-key line on row 25 (Ctrl+T at a line input).
  void set_function_key_line(bool on);
  bool function_key_line() const { return function_key_line_; }
  void toggle_printer_echo() { printer_echo_ = !printer_echo_; }
  bool printer_echo() const { return printer_echo_; }

  platform::CursorPos cursor() const { return cursor_; }
  // Cursor may stand past column 80 (column 81) after a full row.
  void set_cursor(platform::CursorPos at);
  // The cursor's shape on the display; hidden unless a key is awaited.
  void show_cursor(platform::CursorShape shape);
  // Puts a glyph in the colour in force at a cell of the screen, leaving the
  // cursor and the printer alone: the line input redraws its reply this way.
  void show_glyph_at(platform::CursorPos at, std::uint8_t code);
  // Scrolls rows 1-24 up by one, the new row 24 blank in the colour in
  // force; the cursor stays.
  void scroll_window();
  std::uint8_t attribute() const { return attribute_of(foreground_, background_); }
  platform::Cell cell(platform::CursorPos at) const { return cells_[at.row - 1][at.column - 1]; }

 private:
  void put(platform::CursorPos at, platform::Cell cell);
  void put_character(std::uint8_t code);
  void draw_function_key_line();
  void blank_row(int row);
  void echo_byte(std::uint8_t code);
  void move_to_next_row() { move_to_next_row(attribute()); }
  // `fill` is the colour of the row a scroll brings in.
  void move_to_next_row(std::uint8_t fill);
  void scroll_window(std::uint8_t fill);
  void end_line();
  bool control_code(std::uint8_t code);
  void mirror_cursor();

  platform::Platform& platform_;
  Run& run_;
  TonePlayer& tones_;
  std::array<std::array<platform::Cell, platform::kColumns>, platform::kRows> cells_{};
  platform::CursorPos cursor_{};
  int foreground_ = 7;
  int background_ = 0;
  bool function_key_line_ = false;
  bool printer_echo_ = false;
};

}  // namespace vballs::host
