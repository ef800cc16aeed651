// The real program on the Linux console (TERM=linux), read through a screen
// that takes its colours as the console does: there the bright colours are
// the dark ones in bold, and a dark colour sent after a bright one stays
// bright unless the bold is cleared.

#include <gtest/gtest.h>

#include <string>

#include "tests/e2e/game_road.h"
#include "tests/e2e/launcher_checks.h"
#include "tests/e2e/pty_session.h"
#include "tests/e2e/title_picture.h"

namespace vballs::e2e {
namespace {

SessionOptions on_the_linux_console() {
  return {.environment = {"TERM=linux"}, .colour_rules = test_support::ColourRules::linux_console};
}

// Every dark colour of the run follows a bright one: the version and the
// prompt after the bright title rows, "Press <enter> to continue..." after
// the bright red refusal, the title again after the cyan clear, and the
// break report, in the cyan of the cells that clear left, after the prompt.
TEST(LinuxConsole, DarkColoursShowDarkAfterBrightOnes) {
  PtySession session(on_the_linux_console());
  ASSERT_TRUE(session.start()) << session.describe();
  ASSERT_TRUE(session.wait_until(shows_title_and_prompt)) << session.describe();
  EXPECT_EQ(title_and_prompt().differences(session.screen()), "") << session.describe();

  session.type("256\r");
  ASSERT_TRUE(session.wait_until([](const VtermScreen& s) {
    return s.cursor() == ScreenPos{17, 55};
  })) << session.describe();
  ExpectedScreen refusal;
  refusal.put(12, 37, "? 256", kGreen);
  refusal.put(14, 27, "Number must be less than 255!", kBrightRed);
  refusal.put(15, 21, "If you need more than that... Jeez Mahn!", kBrightRed);
  refusal.put(17, 27, "Press <enter> to continue...", kCyan);
  EXPECT_EQ(refusal.differences(session.screen(), 12, 25), "") << session.describe();

  session.type(kEnter);
  ASSERT_TRUE(session.wait_until([](const VtermScreen& s) {
    return s.row_is_blank(17) && shows_title_and_prompt(s);
  })) << session.describe();
  EXPECT_EQ(title_and_prompt().differences(session.screen()), "") << session.describe();

  session.type("12" + std::string(kCtrlC));
  ASSERT_TRUE(session.wait_for_text("Hit any key to return to system")) << session.describe();
  const VtermScreen& screen = session.screen();
  const int row = screen.find_row("Hit any key to return to system");
  EXPECT_EQ(screen.text(row - 1, 41, 47), "*Break*") << session.describe();
  for (int column = 1; column <= 31; ++column) {
    EXPECT_EQ(screen.cell(row, column).attribute(), kCyan) << "column " << column << "\n"
                                                           << session.describe();
  }
  for (int column = 41; column <= 47; ++column) {
    EXPECT_EQ(screen.cell(row - 1, column).attribute(), kCyan) << "column " << column << "\n"
                                                               << session.describe();
  }
  ASSERT_TRUE(waits_for_a_key_then_exits(session));
  EXPECT_TRUE(terminal_given_back(session)) << session.describe();
}

// The whole road: the key gate in blinking yellow after the commands, and
// the terminal given back in the console's default colours.
TEST(LinuxConsole, RunsTheWholeRoad) {
  GameRoad road(on_the_linux_console());
  PtySession& session = road.session();
  ASSERT_TRUE(session.start()) << session.describe();
  ASSERT_TRUE(session.wait_until(shows_title_and_prompt)) << session.describe();
  session.type("42\r");
  ASSERT_TRUE(session.wait_for_text(kKeyGate)) << session.describe();
  EXPECT_TRUE(shows_key_gate(session.screen(), session.screen().find_row(kKeyGate)));
  session.type(" ");
  expect_the_whole_road(road, "42");
  EXPECT_TRUE(terminal_given_back(session)) << session.describe();
}

}  // namespace
}  // namespace vballs::e2e
