/*
 * Turns the screen into SVG text by appending elements to one string in painting order: a black
 * sheet, coloured backgrounds, glyphs, then the cursor. SVG paints later elements over earlier
 * ones, so the order of the passes matters. Each pass reads the cells again by row and column,
 * both counted from 1, and scales them to pixels by the cell size. Neighbouring cells that look
 * alike are joined into one element.
 */
#include "tests/e2e/svg_picture.h"

#include <cstdio>

namespace vballs::e2e {

using test_support::kScreenColumns;
using test_support::kScreenRows;
using test_support::ScreenCell;
using test_support::ScreenPos;
using test_support::utf8_of;

namespace {

constexpr int kCellWidth = 9;
constexpr int kCellHeight = 16;

// Indexed by PC colour number, not ANSI's: entry 1 is blue and entry 4 is red.
constexpr const char* kVgaColours[16] = {
    "#000000", "#0000aa", "#00aa00", "#00aaaa", "#aa0000", "#aa00aa", "#aa5500", "#aaaaaa",
    "#555555", "#5555ff", "#55ff55", "#55ffff", "#ff5555", "#ff55ff", "#ffff55", "#ffffff",
};

// Glyphs with a meaning in XML become entities, so screen text such as "<control>" can't open a
// tag.
std::string escaped(char32_t glyph) {
  switch (glyph) {
    case U'&':
      return "&amp;";
    case U'<':
      return "&lt;";
    case U'>':
      return "&gt;";
    case U'"':
      return "&quot;";
    case U'\'':
      return "&apos;";
    default:
      return utf8_of(glyph);
  }
}

// The pattern may hold up to four %d and nothing else; callers with fewer pass zeros, which
// snprintf ignores. Output beyond 159 characters would be cut.
std::string format(const char* pattern, int a, int b, int c, int d) {
  char buffer[160];
  std::snprintf(buffer, sizeof buffer, pattern, a, b, c, d);
  return buffer;
}

}  // namespace

std::string svg_picture(const VtermScreen& screen, const std::string& title) {
  const int width = kScreenColumns * kCellWidth;
  const int height = kScreenRows * kCellHeight;
  std::string out;
  out += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
  out += format(
      "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"%d\" height=\"%d\" "
      "viewBox=\"0 0 %d %d\">\n",
      width, height, width, height);
  out += "<title>";
  for (char c : title) out += escaped(static_cast<unsigned char>(c));
  out += "</title>\n";
  // steps(1) makes the opacity jump instead of fade: shown for the first half of each 1.07
  // seconds, hidden for the second.
  out +=
      "<style>text{font-family:'DejaVu Sans Mono','Liberation Mono',monospace;font-size:15px;"
      "white-space:pre}.blink{animation:blink 1.07s steps(1) infinite}"
      "@keyframes blink{50%{opacity:0}}</style>\n";
  out += format("<rect width=\"%d\" height=\"%d\" fill=\"#000000\"/>\n", width, height, 0, 0);

  // Backgrounds: one rectangle for each run of cells of one colour.
  for (int row = 1; row <= kScreenRows; ++row) {
    for (int column = 1; column <= kScreenColumns;) {
      int background = screen.cell(row, column).background;
      // `end` is the last column of the run, inclusive. A run over columns 3 to 5 gives x 18 and
      // width 27.
      int end = column;
      while (end + 1 <= kScreenColumns && screen.cell(row, end + 1).background == background) ++end;
      // Black runs need no rectangle, since the sheet beneath is already black.
      if (background != 0) {
        out +=
            format("<rect x=\"%d\" y=\"%d\" width=\"%d\" height=\"%d\" ", (column - 1) * kCellWidth,
                   (row - 1) * kCellHeight, (end - column + 1) * kCellWidth, kCellHeight);
        out += std::string("fill=\"") + kVgaColours[background & 15] + "\"/>\n";
      }
      column = end + 1;
    }
  }

  // Glyphs: one text for each run of non-blank cells of one colour, each
  // stretched to exactly its cells so that the columns line up in any font.
  for (int row = 1; row <= kScreenRows; ++row) {
    for (int column = 1; column <= kScreenColumns;) {
      ScreenCell first = screen.cell(row, column);
      if (first.glyph == U' ') {
        ++column;
        continue;
      }
      int end = column;
      while (end + 1 <= kScreenColumns) {
        ScreenCell next = screen.cell(row, end + 1);
        // A blank ends the run, so each word is placed by its own x and no spaces are written.
        if (next.glyph == U' ' || next.foreground != first.foreground ||
            next.blink != first.blink) {
          break;
        }
        ++end;
      }
      int count = end - column + 1;
      // y is the text's baseline, 4 pixels above the bottom of the cell: 12 for row 1.
      out += format("<text x=\"%d\" y=\"%d\" ", (column - 1) * kCellWidth, row * kCellHeight - 4, 0,
                    0);
      if (count > 1) {
        out += format("textLength=\"%d\" lengthAdjust=\"spacingAndGlyphs\" ", count * kCellWidth, 0,
                      0, 0);
      }
      out += std::string("fill=\"") + kVgaColours[first.foreground & 15] + "\"";
      if (first.blink) out += " class=\"blink\"";
      out += ">";
      for (int c = column; c <= end; ++c) out += escaped(screen.cell(row, c).glyph);
      out += "</text>\n";
      column = end + 1;
    }
  }

  // Drawn last, so it lies over the glyph, which shows again whenever the blink hides the cursor.
  // On row 12 an underline starts at y 190 and a block at y 176.
  if (screen.cursor_visible()) {
    ScreenPos at = screen.cursor();
    ScreenCell under = screen.cell(at.row, at.column);
    // An underline cursor takes the lowest two pixel rows of the cell, a
    // block the whole cell, in the colour of the cell's text.
    int thickness = screen.cursor_shape() == 2 ? 2 : kCellHeight;
    out += format("<rect class=\"blink\" x=\"%d\" y=\"%d\" width=\"%d\" height=\"%d\" ",
                  (at.column - 1) * kCellWidth, at.row * kCellHeight - thickness, kCellWidth,
                  thickness);
    out += std::string("fill=\"") + kVgaColours[under.foreground & 15] + "\"/>\n";
  }
  out += "</svg>\n";
  return out;
}

}  // namespace vballs::e2e
