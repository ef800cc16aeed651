#include "host/console.h"

#include "host/key_codes.h"
#include "host/run.h"
#include "host/tone_player.h"

namespace vballs::host {

namespace {

using platform::Cell;
using platform::CursorPos;

constexpr int kFunctionKeyRow = platform::kRows;
constexpr int kFunctionKeyCount = 10;
constexpr int kFunctionKeySpacing = 8;
constexpr int kTabStop = 8;

// Cursor moves of the control codes a PRINT of this kind obeys.
constexpr std::uint8_t kHome = 11;
constexpr std::uint8_t kCursorRight = 28;
constexpr std::uint8_t kCursorLeft = 29;
constexpr std::uint8_t kCursorUp = 30;
constexpr std::uint8_t kCursorDown = 31;

}  // namespace

Console::Console(platform::Platform& platform, Run& run, TonePlayer& tones)
    : platform_(platform), run_(run), tones_(tones) {
  for (auto& row : cells_) row.fill(Cell{' ', attribute()});
  // The cursor shows only while a line input awaits a key.
  platform_.set_cursor_shape(platform::CursorShape::hidden);
}

void Console::clear() {
  std::uint8_t attr = attribute();
  for (auto& row : cells_) row.fill(Cell{' ', attr});
  platform_.clear_screen(attr);
  if (function_key_line_) draw_function_key_line();
  cursor_ = CursorPos{1, 1};
  mirror_cursor();
}

void Console::select_text_mode_0() {}

void Console::set_colour(int foreground, std::optional<int> background) {
  int new_background = background.value_or(background_);
  if (foreground < 0 || foreground > 31 || new_background < 0 || new_background > 15) {
    run_.raise(RunError::illegal_function_call);
  }
  foreground_ = foreground;
  background_ = new_background;
}

void Console::write(std::string_view text, bool new_line) {
  for (char c : text) {
    auto code = static_cast<std::uint8_t>(c);
    if (!control_code(code)) put_character(code);
  }
  if (new_line) end_line();
  mirror_cursor();
}

void Console::new_line() {
  move_to_next_row();
  mirror_cursor();
}

void Console::put_glyph(std::uint8_t code) {
  put_character(code);
  mirror_cursor();
}

void Console::new_line_keeping_colours() {
  cursor_.column = 1;
  move_to_next_row(cell(cursor_).attr);
  mirror_cursor();
}

void Console::write_keeping_colours(std::string_view text) {
  for (char c : text) {
    if (cursor_.column > platform::kColumns) {
      move_to_next_row(cell(CursorPos{cursor_.row, platform::kColumns}).attr);
    }
    std::uint8_t attr = cell(cursor_).attr;
    put(cursor_, Cell{static_cast<std::uint8_t>(c), attr});
    ++cursor_.column;
  }
  mirror_cursor();
}

void Console::bell() { tones_.bell(); }

void Console::echo_to_printer(std::string_view text) {
  for (char c : text) echo_byte(static_cast<std::uint8_t>(c));
}

FixedText<2> Console::poll_key() {
  FixedText<2> key_text;
  std::optional<platform::Key> key = platform_.take_key();
  if (!key) {
    if (platform_.input_ended()) run_.end(Ending::ordinary);
    return key_text;
  }
  key_text.push_back(static_cast<char>(key->code));
  // A redirected input gives bytes, each one character, 0 included.
  if (key->code == 0 && platform_.input_is_console())
    key_text.push_back(static_cast<char>(key->scan));
  return key_text;
}

void Console::wait_for_key() {
  platform_.wait(platform::kNoDeadline, platform::Wake::keys_and_notes);
}

void Console::set_function_key_line(bool on) {
  function_key_line_ = on;
  if (on) {
    draw_function_key_line();
  } else {
    blank_row(kFunctionKeyRow);
  }
}

// A position from outside (where a command left the cursor) is kept on the
// screen, so that the next character has a cell.
void Console::set_cursor(CursorPos at) {
  if (at.row < 1) at.row = 1;
  if (at.row > platform::kRows) at.row = platform::kRows;
  if (at.column < 1) at.column = 1;
  if (at.column > platform::kColumns + 1) at.column = platform::kColumns + 1;
  cursor_ = at;
  mirror_cursor();
}

void Console::show_cursor(platform::CursorShape shape) { platform_.set_cursor_shape(shape); }

void Console::show_glyph_at(CursorPos at, std::uint8_t code) { put(at, Cell{code, attribute()}); }

void Console::scroll_window() { scroll_window(attribute()); }

void Console::scroll_window(std::uint8_t fill) {
  for (int row = 1; row < kWindowBottom; ++row) cells_[row - 1] = cells_[row];
  cells_[kWindowBottom - 1].fill(Cell{' ', fill});
  platform_.scroll_up(1, kWindowBottom, fill);
}

void Console::put(CursorPos at, Cell cell) {
  cells_[at.row - 1][at.column - 1] = cell;
  platform_.put_cell(at, cell);
}

void Console::put_character(std::uint8_t code) {
  if (cursor_.column > platform::kColumns) move_to_next_row();
  put(cursor_, Cell{code, attribute()});
  ++cursor_.column;
  echo_byte(code);
}

// Key numbers 1 to 10, one every 8 columns, each followed by blanks where
// a key's text would stand: no key has one.
void Console::draw_function_key_line() {
  std::uint8_t attr = attribute();
  for (int column = 1; column <= platform::kColumns; ++column) {
    std::uint8_t code = ' ';
    int from_stop = (column - 1) % kFunctionKeySpacing;
    int key = (column - 1) / kFunctionKeySpacing + 1;
    if (key <= kFunctionKeyCount) {
      if (key < 10 && from_stop == 0) code = static_cast<std::uint8_t>('0' + key);
      if (key == 10 && from_stop == 0) code = '1';
      if (key == 10 && from_stop == 1) code = '0';
    }
    put(CursorPos{kFunctionKeyRow, column}, Cell{code, attr});
  }
}

void Console::blank_row(int row) {
  std::uint8_t attr = attribute();
  for (int column = 1; column <= platform::kColumns; ++column) {
    put(CursorPos{row, column}, Cell{' ', attr});
  }
}

void Console::echo_byte(std::uint8_t code) {
  if (!printer_echo_) return;
  if (!platform_.print_byte(code)) {
    // Off first, so that the report of the failure does not echo again.
    printer_echo_ = false;
    run_.raise(RunError::device_io_error);
  }
}

// A cursor below the window (left on row 25 by a command) comes back to its
// last row, as a new line on row 24 does.
void Console::move_to_next_row(std::uint8_t fill) {
  cursor_.column = 1;
  if (cursor_.row >= kWindowBottom) {
    scroll_window(fill);
    cursor_.row = kWindowBottom;
  } else {
    ++cursor_.row;
  }
}

void Console::end_line() {
  move_to_next_row();
  echo_to_printer("\r\n");
}

// Acts on a control code and returns true; any other code is a glyph.
// The cursor moves stay inside the text window and never scroll it.
bool Console::control_code(std::uint8_t code) {
  switch (code) {
    case keys::kBell:
      bell();
      break;
    case keys::kTab:
      do {
        put_character(' ');
      } while ((cursor_.column - 1) % kTabStop != 0);
      break;
    case keys::kLineFeed:
    case keys::kEnter:
      end_line();
      break;
    case kHome:
      cursor_ = CursorPos{1, 1};
      break;
    case keys::kFormFeed:
      clear();
      break;
    case kCursorRight:
      if (cursor_.column < platform::kColumns) {
        ++cursor_.column;
      } else if (cursor_.row < kWindowBottom) {
        cursor_ = CursorPos{cursor_.row + 1, 1};
      }
      break;
    case kCursorLeft:
      if (cursor_.column > 1) {
        --cursor_.column;
      } else if (cursor_.row > 1) {
        cursor_ = CursorPos{cursor_.row - 1, platform::kColumns};
      }
      break;
    case kCursorUp:
      if (cursor_.row > 1) --cursor_.row;
      break;
    case kCursorDown:
      if (cursor_.row < kWindowBottom) ++cursor_.row;
      break;
    default:
      return false;
  }
  return true;
}

void Console::mirror_cursor() { platform_.move_cursor(cursor_); }

}  // namespace vballs::host
