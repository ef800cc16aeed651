#pragma once

// The screen a terminal would show: a program's output fed through
// libvterm, read back as cells of a Unicode glyph and the PC attribute that
// the cell's colours stand for, or the ANSI colours as they were sent.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "tests/support/linux_console_colours.h"

struct VTerm;
struct VTermScreen;

namespace vballs::test_support {

// The PC text screen: a reader's size unless it is given another.
inline constexpr int kScreenRows = 25;
inline constexpr int kScreenColumns = 80;

// One cell as the terminal shows it. `foreground` and `background` are PC
// colour numbers (0 black, 1 blue, 2 green, ... 14 yellow, 15 white), not
// ANSI's, with the terminal's default colours as grey on black and reverse
// video applied. The ansi_ pair is the colours as they were sent: the ANSI
// index (0-255), -1 for the terminal's default, -2 for an RGB colour.
struct ScreenCell {
  char32_t glyph = U' ';
  int foreground = 7;
  int background = 0;
  int ansi_foreground = -1;
  int ansi_background = -1;
  bool blink = false;
  bool bold = false;

  // The PC attribute byte: blink 0x80, background 0x70, foreground 0x0F.
  std::uint8_t attribute() const {
    return static_cast<std::uint8_t>((blink ? 0x80 : 0) | ((background & 7) << 4) |
                                     (foreground & 15));
  }
};

enum class TerminalKey { up, down, left, right, home, end, insert, del, backspace, escape, f1 };

struct ScreenPos {
  int row = 1;     // from 1
  int column = 1;  // from 1
  friend bool operator==(ScreenPos, ScreenPos) = default;
};

// ANSI colour index 0-15 to the PC colour number: bits 0 and 2 swap
// (ANSI 1 is red, PC 1 is blue).
int pc_colour_of_ansi(int ansi_index);
// The PC colour whose VGA palette entry lies nearest to an RGB colour.
int pc_colour_nearest(std::uint8_t red, std::uint8_t green, std::uint8_t blue);
// A code point as UTF-8.
std::string utf8_of(char32_t code_point);

// Whose rules the colours of SGR sequences follow: ANSI's, as xterm, VTE,
// kitty and tmux take them, or the Linux console's, where the bright
// colours are the dark ones in bold (see linux_console_colours.h).
enum class ColourRules { ansi, linux_console };

class VtermScreen {
 public:
  explicit VtermScreen(int rows = kScreenRows, int columns = kScreenColumns,
                       ColourRules rules = ColourRules::ansi);
  ~VtermScreen();
  VtermScreen(const VtermScreen&) = delete;
  VtermScreen& operator=(const VtermScreen&) = delete;

  // What the terminal answers (cursor reports, device attributes) goes here,
  // as a real terminal would send it back to the program.
  void set_reply_sink(std::function<void(std::string_view)> sink);
  void feed(std::string_view bytes);
  // The terminal takes another size, as a window resized by the player:
  // what fits stays where it was.
  void resize(int rows, int columns);
  // A key pressed on this terminal: its bytes, in the terminal's current
  // cursor-key mode, go to the reply sink, as the keyboard's do.
  void press(TerminalKey key);

  ScreenCell cell(int row, int column) const;
  // The glyphs of columns from..to of a row, as UTF-8.
  std::string text(int row, int from_column, int to_column) const;
  std::string row_text(int row) const { return text(row, 1, columns_); }
  // The row without its trailing spaces.
  std::string trimmed_row(int row) const;
  bool row_is_blank(int row) const;
  // The first row (from 1) whose text contains `needle`, or 0.
  int find_row(std::string_view needle) const;

  ScreenPos cursor() const;
  bool cursor_visible() const { return cursor_visible_; }
  // 1 block, 2 underline, 3 bar, as libvterm numbers them.
  int cursor_shape() const { return cursor_shape_; }
  bool cursor_blinking() const { return cursor_blinking_; }
  int bells() const { return bells_; }
  int rows() const { return rows_; }
  int columns() const { return columns_; }
  ColourRules colour_rules() const {
    return console_ ? ColourRules::linux_console : ColourRules::ansi;
  }

  // Whether a line feed on the last row scrolls the whole screen, as it does when
  // no scroll region is set. It writes to the screen: make it the last look
  // (PtySession::scroll_region_is_full() asks a copy).
  bool scrolls_whole_screen();

  // Every row as text, with its row number, and the attributes of the
  // non-blank cells: for failure messages.
  std::string dump() const;

 private:
  friend struct VtermCallbacks;

  int rows_;
  int columns_;
  VTerm* vt_ = nullptr;
  VTermScreen* screen_ = nullptr;
  // The Linux console's SGR handling, in front of libvterm's.
  std::optional<LinuxConsoleColours> console_;
  std::function<void(std::string_view)> reply_sink_;
  bool cursor_visible_ = true;
  int cursor_shape_ = 1;
  bool cursor_blinking_ = true;
  int bells_ = 0;
};

}  // namespace vballs::test_support
