#pragma once

// The screen a terminal would show: the program's output fed through
// libvterm, read back as 80x25 cells of a Unicode glyph and the PC
// attribute that the cell's colours stand for.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

struct VTerm;
struct VTermScreen;

namespace vballs::e2e {

inline constexpr int kScreenRows = 25;
inline constexpr int kScreenColumns = 80;

// One cell as the terminal shows it. Colours are PC colour numbers (0 black,
// 1 blue, 2 green, ... 14 yellow, 15 white), not ANSI's.
struct ScreenCell {
  char32_t glyph = U' ';
  int foreground = 7;
  int background = 0;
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
  int row = 1;     // 1 to 25
  int column = 1;  // 1 to 80
  friend bool operator==(ScreenPos, ScreenPos) = default;
};

// ANSI colour index 0-15 to the PC colour number: bits 0 and 2 swap
// (ANSI 1 is red, PC 1 is blue).
int pc_colour_of_ansi(int ansi_index);
// The PC colour whose VGA palette entry lies nearest to an RGB colour.
int pc_colour_nearest(std::uint8_t red, std::uint8_t green, std::uint8_t blue);
// A code point as UTF-8.
std::string utf8_of(char32_t code_point);

class VtermScreen {
 public:
  VtermScreen();
  ~VtermScreen();
  VtermScreen(const VtermScreen&) = delete;
  VtermScreen& operator=(const VtermScreen&) = delete;

  // What the terminal answers (cursor reports, device attributes) goes here,
  // as a real terminal would send it back to the program.
  void set_reply_sink(std::function<void(std::string_view)> sink);
  void feed(std::string_view bytes);
  // A key pressed on this terminal: its bytes, in the terminal's current
  // cursor-key mode, go to the reply sink, as the keyboard's do.
  void press(TerminalKey key);

  ScreenCell cell(int row, int column) const;
  // The glyphs of columns from..to of a row, as UTF-8.
  std::string text(int row, int from_column, int to_column) const;
  std::string row_text(int row) const { return text(row, 1, kScreenColumns); }
  // The row without its trailing spaces.
  std::string trimmed_row(int row) const;
  bool row_is_blank(int row) const;
  // The first row (1-25) whose text contains `needle`, or 0.
  int find_row(std::string_view needle) const;

  ScreenPos cursor() const;
  bool cursor_visible() const { return cursor_visible_; }
  // 1 block, 2 underline, 3 bar, as libvterm numbers them.
  int cursor_shape() const { return cursor_shape_; }
  int bells() const { return bells_; }

  // Whether a line feed on row 25 scrolls the whole screen, as it does when
  // no scroll region is set. It writes to the screen: make it the last look
  // (PtySession::scroll_region_is_full() asks a copy).
  bool scrolls_whole_screen();

  // Every row as text, with its row number, and the attributes of the
  // non-blank cells: for failure messages.
  std::string dump() const;

 private:
  friend struct VtermCallbacks;

  VTerm* vt_ = nullptr;
  VTermScreen* screen_ = nullptr;
  std::function<void(std::string_view)> reply_sink_;
  bool cursor_visible_ = true;
  int cursor_shape_ = 1;
  int bells_ = 0;
};

}  // namespace vballs::e2e
