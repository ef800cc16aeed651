#include "bench/least_drawing.h"

#include <string>

namespace vballs::bench {
namespace {

std::size_t digits(int n) { return std::to_string(n).size(); }

// The SGR parameter of an ANSI colour index: 30-37 and 90-97 for a
// foreground, 40-47 and 100-107 for a background, 38;5;n and 48;5;n past 15.
std::size_t colour_parameter_bytes(int ansi_index, bool background) {
  if (ansi_index < 0) return 2;  // 39 or 49, the default
  if (ansi_index < 8) return 2;
  if (ansi_index < 16) return background ? 3 : 2;
  return 5 + digits(ansi_index);
}

}  // namespace

LeastDrawing least_drawing_of(const test_support::VtermScreen& screen) {
  LeastDrawing least;
  least.placing_bytes = 4;  // ESC [ 2 J
  // The terminal's colours after the clear: its defaults.
  int foreground = -1;
  int background = -1;
  bool blink = false;
  test_support::ScreenPos after_text{1, 1};
  for (int row = 1; row <= screen.rows(); ++row) {
    int first = 0, last = 0;
    for (int column = 1; column <= screen.columns(); ++column) {
      if (screen.cell(row, column).glyph != U' ') {
        if (first == 0) first = column;
        last = column;
      }
    }
    if (first == 0) continue;
    least.placing_bytes += 4 + digits(row) + digits(first);  // ESC [ row ; column H
    for (int column = first; column <= last; ++column) {
      const test_support::ScreenCell cell = screen.cell(row, column);
      least.text_bytes += test_support::utf8_of(cell.glyph).size();
      // A blank shows its background only.
      const bool visible = cell.glyph != U' ';
      std::size_t parameters = 0;
      int changes = 0;
      if (visible && cell.ansi_foreground != foreground) {
        parameters += colour_parameter_bytes(cell.ansi_foreground, false);
        foreground = cell.ansi_foreground;
        ++changes;
      }
      if (cell.ansi_background != background) {
        parameters += colour_parameter_bytes(cell.ansi_background, true);
        background = cell.ansi_background;
        ++changes;
      }
      if (visible && cell.blink != blink) {
        parameters += cell.blink ? 1 : 2;  // 5 or 25
        blink = cell.blink;
        ++changes;
      }
      if (changes > 0) least.colour_bytes += 3 + parameters + (changes - 1);  // ESC [ ... m
    }
    after_text = {row, last + 1};
  }
  const test_support::ScreenPos cursor = screen.cursor();
  if (cursor != after_text) least.placing_bytes += 4 + digits(cursor.row) + digits(cursor.column);
  return least;
}

}  // namespace vballs::bench
