#pragma once

// The screens of the launcher as they must look, cell by cell, for comparing
// with what the terminal shows: the title screen with the ball-count prompt
// under it, and the refusal screen's rows.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tests/support/vterm_screen.h"

namespace vballs::e2e {

// The screen reader of the shared test support.
using test_support::kScreenColumns;
using test_support::kScreenRows;
using test_support::ScreenCell;
using test_support::ScreenPos;
using test_support::VtermScreen;

// Code page 437 code 2 (the smiling face) and 0x9D (the yen sign).
inline constexpr std::string_view kFace = "\u263B";
inline constexpr std::string_view kYen = "\u00A5";

// PC attributes, all on black.
inline constexpr std::uint8_t kGreen = 0x02;
inline constexpr std::uint8_t kCyan = 0x03;
inline constexpr std::uint8_t kGrey = 0x07;
inline constexpr std::uint8_t kBrightGreen = 0x0A;
inline constexpr std::uint8_t kBrightRed = 0x0C;
inline constexpr std::uint8_t kYellow = 0x0E;
inline constexpr std::uint8_t kBlinkingYellow = 0x8E;

class ExpectedScreen {
 public:
  ExpectedScreen();
  // The glyphs of `utf8` from (row, column) on, in the attribute.
  void put(int row, int column, std::string_view utf8, std::uint8_t attribute);
  // Rows first..last of `screen` against this picture: every glyph, the
  // attribute of every non-blank cell, a black background everywhere and no
  // bold. One line per difference; empty when they match.
  std::string differences(const VtermScreen& screen, int first_row = 1,
                          int last_row = kScreenRows) const;

 private:
  struct Cell {
    char32_t glyph = U' ';
    std::uint8_t attribute = 0;
  };
  std::vector<Cell> cells_;
};

// Rows 1 to 7 of the title screen and rows 9 to 12 of the ball-count prompt
// up to its "? ", the rest blank.
ExpectedScreen title_and_prompt();
// Where the reply to the ball-count prompt begins.
inline constexpr ScreenPos kReplyStart{12, 39};

// The glyphs of a UTF-8 text, for counting columns.
std::u32string code_points(std::string_view utf8);

}  // namespace vballs::e2e
