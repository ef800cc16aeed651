// What commands write on the screen, and where the launcher's next output
// goes after them.

#include <gtest/gtest.h>

#include <string>

#include "tests/e2e/game_road.h"
#include "tests/e2e/launcher_checks.h"

namespace vballs::e2e {
namespace {

// The three renames each write two lines from the print position (row 14);
// the key gate's line follows them.
TEST(CommandOutput, TheLaunchersNextOutputFollowsTheLinesOfTheCommands) {
  GameRoad road(InputKind::terminal, {"VBALLS_E2E_CHATTY=1"});
  PtySession& session = road.session();
  ASSERT_TRUE(session.start()) << session.describe();
  ASSERT_TRUE(session.wait_until(shows_title_and_prompt)) << session.describe();
  session.type("42\r");
  ASSERT_TRUE(session.wait_for_text(kKeyGate)) << session.describe();

  const VtermScreen& screen = session.screen();
  int row = 14;
  for (int i = 0; i < 3; ++i) {
    const std::string& command = whole_road_commands()[static_cast<std::size_t>(i)];
    EXPECT_EQ(screen.trimmed_row(row++), "[" + command + "] first line") << session.describe();
    EXPECT_EQ(screen.trimmed_row(row++), "[" + command + "] second line") << session.describe();
  }
  EXPECT_TRUE(shows_key_gate(screen, row));

  session.type(" ");
  std::optional<int> code = session.wait_exit();
  ASSERT_TRUE(code.has_value()) << session.describe();
  EXPECT_EQ(*code, 0);
  EXPECT_TRUE(road.restored(road.now()));
}

// A command that leaves the cursor on row 25, outside the text window, gets
// a new line first: the window (rows 1-24) scrolls and the print position is
// row 24. Row 25 keeps what the command wrote. Each rename here does that,
// and the gate's line is written on row 24 and scrolls up with its own new
// line: four scrolls in all.
TEST(CommandOutput, ACursorLeftOnRow25GetsANewLineFirst) {
  GameRoad road(InputKind::terminal, {"VBALLS_E2E_ROW25=1"});
  PtySession& session = road.session();
  ASSERT_TRUE(session.start()) << session.describe();
  ASSERT_TRUE(session.wait_until(shows_title_and_prompt)) << session.describe();
  session.type("42\r");
  ASSERT_TRUE(session.wait_for_text(kKeyGate)) << session.describe();

  EXPECT_TRUE(shows_key_gate(session.screen(), 23));
  EXPECT_EQ(session.screen().cursor(), (ScreenPos{24, 1}));
  EXPECT_EQ(session.screen().text(8, 37, 40), "? 42") << "the reply's row 12, four rows up";
  EXPECT_EQ(session.screen().trimmed_row(25), "row 25: rename param.dat param.bak")
      << session.describe();

  session.type(" ");
  std::optional<int> code = session.wait_exit();
  ASSERT_TRUE(code.has_value()) << session.describe();
  EXPECT_EQ(*code, 0);
  EXPECT_TRUE(road.restored(road.now()));
  EXPECT_TRUE(terminal_given_back(session)) << session.describe();
}

}  // namespace
}  // namespace vballs::e2e
