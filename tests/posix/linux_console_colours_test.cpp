// The test support's model of the Linux console's colours, held to what the
// console was seen to do.

#include "tests/support/linux_console_colours.h"

#include <gtest/gtest.h>

#include "tests/support/vterm_screen.h"

namespace vballs::test_support {
namespace {

// Seen on the console: after 92 the bold stays through 36 and shows bright
// cyan; 0 clears it, and 32 is dark green.
TEST(LinuxConsoleColours, BoldFromBrightColoursStaysUntilClearedAsSeen) {
  VtermScreen screen(25, 80, ColourRules::linux_console);
  screen.feed(
      "\x1b[92mA\x1b[36mB\x1b[0m \x1b[32mC\x1b[92;22mD\x1b[1;34mE\x1b[104mF\x1b[5mG\x1b[mH");
  struct Want {
    int column;
    std::uint8_t attribute;
  } wants[] = {
      {1, 0x0A},  // 92: bright green
      {2, 0x0B},  // 36 keeps the bold: light cyan
      {4, 0x02},  // after 0: green
      {5, 0x02},  // 22 clears what 92 set
      {6, 0x09},  // 1 then 34: light blue
      {7, 0x19},  // 104: the dark blue background, the bold kept
      {8, 0x99},  // blink: the attribute's top bit
      {9, 0x07},  // a bare reset: the console's grey on black
  };
  for (const Want& want : wants) {
    EXPECT_EQ(screen.cell(1, want.column).attribute(), want.attribute) << "column " << want.column;
  }
}

TEST(LinuxConsoleColours, OtherSequencesPassAndCutOnesWait) {
  LinuxConsoleColours console;
  EXPECT_EQ(console.translate("a\x1b[2;5Hb\x1b[?25l\x1b"
                              "7"),
            "a\x1b[2;5Hb\x1b[?25l\x1b"
            "7");
  EXPECT_EQ(console.translate("\x1b[9"), "");
  EXPECT_EQ(console.translate("3"), "");
  EXPECT_EQ(console.translate("mx"), "\x1b[0;93;40mx");
  EXPECT_EQ(console.attribute(), 0x0E);
}

}  // namespace
}  // namespace vballs::test_support
