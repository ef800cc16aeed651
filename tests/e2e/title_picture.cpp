/*
 * Holds a picture of the expected screen as a grid of glyphs and attributes, and compares it with
 * what the terminal shows. Texts are decoded from UTF-8 first, so that each code point fills one
 * cell however many bytes it takes. The picture is built by writing texts at fixed positions over
 * a blank grid, and a comparison returns its findings as text.
 */
#include "tests/e2e/title_picture.h"

#include <cstdio>

namespace vballs::e2e {

std::u32string code_points(std::string_view utf8) {
  std::u32string out;
  for (std::size_t i = 0; i < utf8.size();) {
    unsigned char lead = static_cast<unsigned char>(utf8[i]);
    // The lead byte gives the length, and the mask below keeps its payload bits. For U+263B, 0xE2
    // means three bytes and leaves 2; 0x98 and 0xBB then add six bits each.
    int length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    char32_t c = length == 1 ? lead : lead & (0x3F >> (length - 1));
    // The size check keeps a sequence cut off at the end of the text from reading past it.
    for (int k = 1; k < length && i + k < utf8.size(); ++k) {
      c = (c << 6) | (static_cast<unsigned char>(utf8[i + k]) & 0x3F);
    }
    out += c;
    i += static_cast<std::size_t>(length);
  }
  return out;
}

ExpectedScreen::ExpectedScreen() : cells_(kScreenRows * kScreenColumns) {}

void ExpectedScreen::put(int row, int column, std::string_view utf8, std::uint8_t attribute) {
  for (char32_t glyph : code_points(utf8)) {
    // Text that passes the right edge is dropped, not wrapped into the next row.
    if (column > kScreenColumns) break;
    cells_[(row - 1) * kScreenColumns + (column - 1)] = {glyph, attribute};
    ++column;
  }
}

std::string ExpectedScreen::differences(const VtermScreen& screen, int first_row,
                                        int last_row) const {
  std::string out;
  char line[160];
  for (int row = first_row; row <= last_row; ++row) {
    for (int column = 1; column <= kScreenColumns; ++column) {
      const Cell& want = cells_[(row - 1) * kScreenColumns + (column - 1)];
      ScreenCell got = screen.cell(row, column);
      bool wrong = got.glyph != want.glyph || got.background != 0 || got.bold;
      // The foreground of a blank can't be seen, so attributes are compared only where a glyph is
      // expected; the check above covers the background of every cell.
      if (want.glyph != U' ' && got.attribute() != want.attribute) wrong = true;
      if (!wrong) continue;
      std::snprintf(line, sizeof line,
                    "row %d column %d: want U+%04X attr %02X, got U+%04X attr %02X%s\n", row,
                    column, static_cast<unsigned>(want.glyph), want.attribute,
                    static_cast<unsigned>(got.glyph), got.attribute(), got.bold ? " bold" : "");
      out += line;
    }
  }
  return out;
}

ExpectedScreen title_and_prompt() {
  ExpectedScreen s;
  const std::string face3 = std::string(kFace) + std::string(kFace) + std::string(kFace);
  const std::string face5 = face3 + std::string(kFace) + std::string(kFace);
  // Row 1 stays empty; the banner's rows mirror each other about the middle.
  s.put(2, 27, kFace, kBrightGreen);
  s.put(2, 54, kFace, kBrightGreen);
  s.put(3, 26, face3, kBrightGreen);
  // This text fills columns 29 to 52, exactly between the two groups of faces.
  s.put(3, 29, " `V O R T A N O BALLS!' ", kBrightGreen);
  s.put(3, 53, face3, kBrightGreen);
  s.put(4, 25, face5, kBrightGreen);
  s.put(4, 52, face5, kBrightGreen);
  s.put(5, 35, "Version  1.0", kCyan);
  s.put(6, 31, "The NO CHEAT Version", kBrightRed);
  s.put(7, 31, kYen, kYellow);
  s.put(7, 33, "1995 Glass Works", kYellow);
  s.put(7, 50, kYen, kYellow);
  // The prompt, in green from row 9 on (row 8 is its empty line).
  s.put(9, 28, "How many balls do you want?", kGreen);
  s.put(10, 27, "Number must be less than 255.", kGreen);
  s.put(11, 27, "Hit <control><break> to abort.", kGreen);
  // The blank after the question mark needs no entry, as untouched cells already expect a space.
  s.put(12, 37, "?", kGreen);
  return s;
}

}  // namespace vballs::e2e
