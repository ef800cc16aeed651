// The title screen of the real program, as a terminal shows it.

#include <gtest/gtest.h>
#include <signal.h>

#include "tests/e2e/launcher_checks.h"
#include "tests/e2e/pty_session.h"
#include "tests/e2e/title_picture.h"

namespace vballs::e2e {
namespace {

TEST(TitleScreen, EveryCellInItsGlyphAndColour) {
  PtySession session({});
  ASSERT_TRUE(session.start()) << session.describe();
  ASSERT_TRUE(session.wait_until(shows_title_and_prompt)) << session.describe();

  EXPECT_EQ(title_and_prompt().differences(session.screen()), "") << session.describe();
  // A key is awaited: the cursor shows, an underline in overwrite mode.
  EXPECT_TRUE(session.screen().cursor_visible());
  EXPECT_EQ(session.screen().cursor_shape(), 2) << "want the underline cursor";
}

TEST(TitleScreen, PlainLocaleGetsAsciiStandInsForTheGlyphs) {
  PtySession session({.environment = {"LC_ALL=C"}});
  ASSERT_TRUE(session.start()) << session.describe();
  ASSERT_TRUE(session.wait_until([](const VtermScreen& s) {
    return s.cell(12, 37).glyph == U'?' && s.cursor() == kReplyStart;
  })) << session.describe();

  const VtermScreen& screen = session.screen();
  for (int row = 1; row <= kScreenRows; ++row) {
    for (int column = 1; column <= kScreenColumns; ++column) {
      char32_t glyph = screen.cell(row, column).glyph;
      ASSERT_TRUE(glyph >= 0x20 && glyph < 0x7F)
          << "row " << row << " column " << column << " holds U+" << std::hex
          << static_cast<unsigned>(glyph) << "\n"
          << session.describe();
    }
  }
  // The glyphs have stand-ins (not blanks); the texts are unchanged.
  EXPECT_NE(screen.cell(2, 27).glyph, U' ');
  EXPECT_NE(screen.cell(7, 31).glyph, U' ');
  EXPECT_EQ(screen.text(3, 29, 52), " `V O R T A N O BALLS!' ");
  EXPECT_EQ(screen.text(7, 33, 48), "1995 Glass Works");
}

// A terminal that lost its picture (a resize, a multiplexer switching
// windows) gets the whole screen drawn again.
TEST(TitleScreen, DrawnAgainAfterAResize) {
  PtySession session({});
  ASSERT_TRUE(session.start()) << session.describe();
  ASSERT_TRUE(session.wait_until(shows_title_and_prompt)) << session.describe();

  session.screen().feed("\x1b[2J");
  ASSERT_TRUE(session.screen().row_is_blank(3));
  session.send_signal(SIGWINCH);
  ASSERT_TRUE(session.wait_until([](const VtermScreen& s) { return s.cell(3, 26).glyph != U' '; }))
      << session.describe();
  ASSERT_TRUE(session.wait_until(shows_title_and_prompt)) << session.describe();
  EXPECT_EQ(title_and_prompt().differences(session.screen()), "") << session.describe();
}

}  // namespace
}  // namespace vballs::e2e
