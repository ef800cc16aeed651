// The harness's own reading of the terminal: colours back to PC attributes.

#include "tests/support/vterm_screen.h"

#include <gtest/gtest.h>

#include <string>

namespace vballs::test_support {
namespace {

TEST(VtermScreen, ColoursReadBackAsPcAttributes) {
  struct Case {
    std::string sgr;
    std::uint8_t attribute;
  };
  const Case cases[] = {
      {"0", 0x07},                       // the terminal's default colours: grey on black
      {"32;40", 0x02},                   // ANSI green is PC green
      {"36;40", 0x03},                   // ANSI cyan is PC 3
      {"31;40", 0x04},                   // ANSI red is PC 4 (bits 0 and 2 swap)
      {"34;40", 0x01},                   // ANSI blue is PC 1
      {"92;40", 0x0A},                   // bright green, written directly
      {"91;40", 0x0C},                   // bright red
      {"93;40", 0x0E},                   // yellow
      {"93;40;5", 0x8E},                 // yellow, blinking
      {"37;44", 0x17},                   // a blue background
      {"38;5;14;48;5;0", 0x0B},          // 256-colour indexes below 16
      {"38;2;255;255;85", 0x0F & 0x0E},  // RGB: the nearest VGA colour
  };
  for (const Case& c : cases) {
    VtermScreen screen;
    screen.feed("\x1b[" + c.sgr + "mX");
    EXPECT_EQ(screen.cell(1, 1).attribute(), c.attribute) << "SGR " << c.sgr;
    EXPECT_FALSE(screen.cell(1, 1).bold);
  }
}

TEST(VtermScreen, GlyphsAreCodePoints) {
  VtermScreen screen;
  screen.feed("\x1b[3;5H\u263B\u00A5\u2302");
  EXPECT_EQ(screen.cell(3, 5).glyph, U'\u263B');
  EXPECT_EQ(screen.cell(3, 6).glyph, U'\u00A5');
  EXPECT_EQ(screen.text(3, 5, 7), "\u263B\u00A5\u2302");
  EXPECT_EQ(screen.cursor(), (ScreenPos{3, 8}));
}

TEST(VtermScreen, ScrollRegionProbe) {
  VtermScreen whole;
  EXPECT_TRUE(whole.scrolls_whole_screen());
  VtermScreen window;
  window.feed("\x1b[1;24r");
  EXPECT_FALSE(window.scrolls_whole_screen());
  VtermScreen reset;
  reset.feed("\x1b[1;24r\x1b[r");
  EXPECT_TRUE(reset.scrolls_whole_screen());
}

}  // namespace
}  // namespace vballs::test_support
