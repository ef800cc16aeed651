// Keys typed ahead, kept as the PC's keyboard buffer keeps them: one buffer
// for the launcher and the commands, emptied only by the break path and the
// end's key wait. The key gate takes one key; the rest is the game's, and
// what the game leaves is the player's shell's.

#include <gtest/gtest.h>

#include <string>

#include "tests/e2e/game_road.h"
#include "tests/e2e/launcher_checks.h"
#include "tests/e2e/title_picture.h"

namespace vballs::e2e {
namespace {

constexpr int kGateRow = 14;
constexpr std::string_view kKittyPause = "\x1b[57362u";

// Rows from `first` on show nothing.
::testing::AssertionResult blank_from(const VtermScreen& screen, int first) {
  for (int row = first; row <= kScreenRows; ++row) {
    if (!screen.row_is_blank(row)) {
      return ::testing::AssertionFailure()
             << "row " << row << " holds [" << screen.trimmed_row(row) << "]\n"
             << screen.dump();
    }
  }
  return ::testing::AssertionSuccess();
}

// Starts the run and enters the count; the paced commands then wait.
::testing::AssertionResult enter_the_count(PtySession& session) {
  if (!session.start()) return ::testing::AssertionFailure() << session.describe();
  if (!session.wait_until(shows_title_and_prompt))
    return ::testing::AssertionFailure() << session.describe();
  session.type("42\r");
  return ::testing::AssertionSuccess();
}

// The end of a road whose every file must come back: exit code 0, the
// files restored, the terminal given back.
void expect_a_clean_end(GameRoad& road) {
  PtySession& session = road.session();
  std::optional<int> code = session.wait_exit();
  ASSERT_TRUE(code.has_value()) << "still running:\n" << session.describe();
  EXPECT_EQ(*code, 0) << session.describe();
  EXPECT_TRUE(road.restored(road.now()));
  EXPECT_TRUE(terminal_given_back(session)) << session.describe();
}

// The interpreter here is vballs-shell itself: keys typed at the key gate
// all at once, the gate takes the first, and the game reads the others, in
// order, as they were typed: an extended key's bytes whole.
TEST(TypedAhead, KeysTypedAtTheGateBeyondTheFirstReachTheGame) {
  GameRoad road(InputKind::terminal, {}, vballs_shell_program().string(), GameProgram::reading);
  PtySession& session = road.session();
  ASSERT_TRUE(enter_the_count(session));
  ASSERT_TRUE(session.wait_for_text(kKeyGate)) << session.describe();
  session.type("a\x1b[Ac");  // a, Up, c
  expect_a_clean_end(road);
  EXPECT_EQ(road.game_keys(), "\x1b[Ac");
  EXPECT_EQ(session.take_unread_input(), "");
}

// A key typed while the first rename runs is no one's but the gate's: it
// is not echoed, and it opens the gate the moment the gate is shown.
TEST(TypedAhead, AKeyTypedDuringARenameOpensTheGateAtOnceUnechoed) {
  GameRoad road(InputKind::terminal, {}, PacedCommands::interpreter().string(),
                GameProgram::reading);
  PtySession& session = road.session();
  PacedCommands& paced = road.paced();
  ASSERT_TRUE(enter_the_count(session));
  ASSERT_TRUE(paced.wait_started(session, 1)) << session.describe();
  session.type("x");
  ASSERT_TRUE(session.wait_unread_input_bytes(1)) << session.describe();
  paced.go();
  ASSERT_TRUE(paced.go_on_from(session, 2, 3)) << session.describe();

  // No other key: the gate is open and the first command after it holds.
  ASSERT_TRUE(paced.wait_started(session, 4)) << session.describe();
  ASSERT_TRUE(session.wait_for_text(kKeyGate)) << session.describe();
  EXPECT_TRUE(shows_key_gate(session.screen(), kGateRow));
  EXPECT_TRUE(blank_from(session.screen(), kGateRow + 1)) << "x was echoed";
  EXPECT_EQ(session.screen().cursor(), (ScreenPos{kGateRow + 1, 1}));
  paced.go();
  ASSERT_TRUE(paced.go_on_from(session, 5)) << session.describe();
  expect_a_clean_end(road);
  EXPECT_EQ(road.game_keys(), "");
}

// One key typed while each of the ten commands runs. The first opens the
// gate; the next four (three renames, "attrib +r", and the moment before the
// game starts) are the game's; the five typed after the game wait for the
// player's shell. None is echoed but the one typed while the game has the
// terminal in its own mode.
TEST(TypedAhead, KeysTypedDuringEveryCommandGoToWhatReadsNext) {
  GameRoad road(InputKind::terminal, {}, PacedCommands::interpreter().string(),
                GameProgram::reading);
  PtySession& session = road.session();
  PacedCommands& paced = road.paced();
  ASSERT_TRUE(enter_the_count(session));
  const std::string keys = "abcdefghij";
  int waiting = 0;  // bytes in the terminal's input
  for (std::size_t command = 1; command <= keys.size(); ++command) {
    SCOPED_TRACE(whole_road_commands()[command - 1]);
    ASSERT_TRUE(paced.wait_started(session, command)) << session.describe();
    if (command == 4) waiting -= 1;  // the gate took a
    if (command == 6) waiting = 0;   // the game took the rest
    session.type(keys.substr(command - 1, 1));
    if (command == 5) {
      // The game's terminal is in its line mode, which echoes the key and
      // counts no line yet.
      ASSERT_TRUE(session.wait_until([](const VtermScreen& s) {
        return s.cell(kGateRow + 1, 1).glyph == U'e';
      })) << session.describe();
    } else {
      ASSERT_TRUE(session.wait_unread_input_bytes(++waiting)) << session.describe();
    }
    paced.go();
  }
  expect_a_clean_end(road);
  EXPECT_EQ(road.game_keys(), "bcde");
  EXPECT_EQ(session.take_unread_input(), "fghij");
  EXPECT_TRUE(shows_key_gate(session.screen(), kGateRow));
  EXPECT_EQ(session.screen().trimmed_row(kGateRow + 1), "e");
  EXPECT_TRUE(blank_from(session.screen(), kGateRow + 2));
}

// x and Pause typed while the terminal's answer after the first rename is
// on its way: both are read with it, x into the buffer. The run holds at its
// next Ctrl+Break test; y, the key after the Pause, ends it and is
// swallowed; x still waits and opens the gate at once.
TEST(TypedAhead, AKeyTypedBeforeAPauseStillWaitsForTheGate) {
  GameRoad road(InputKind::terminal, {}, PacedCommands::interpreter().string(),
                GameProgram::reading);
  PtySession& session = road.session();
  PacedCommands& paced = road.paced();
  ASSERT_TRUE(enter_the_count(session));
  ASSERT_TRUE(paced.wait_started(session, 1)) << session.describe();
  const auto questions = [&session] {
    std::size_t count = 0;
    const std::string& out = session.terminal_output();
    for (std::size_t at = 0; (at = out.find("\x1b[6n", at)) != std::string::npos; ++at) ++count;
    return count;
  };
  const std::size_t asked_before = questions();
  session.hold_replies(true);
  paced.go();
  ASSERT_TRUE(session.wait_until([&](const VtermScreen&) { return questions() > asked_before; }))
      << session.describe();
  session.type("x");
  session.type(kKittyPause);
  session.hold_replies(false);

  // Held: the second rename does not start.
  EXPECT_FALSE(paced.wait_started(session, 2, kStillWaiting)) << session.describe();
  session.type("y");
  ASSERT_TRUE(paced.go_on_from(session, 2, 3)) << session.describe();
  ASSERT_TRUE(paced.wait_started(session, 4)) << "the gate did not open:\n" << session.describe();
  EXPECT_TRUE(shows_key_gate(session.screen(), kGateRow));
  paced.go();
  ASSERT_TRUE(paced.go_on_from(session, 5)) << session.describe();
  expect_a_clean_end(road);
  EXPECT_EQ(road.game_keys(), "") << "x opened the gate and y ended the pause";
  EXPECT_EQ(session.take_unread_input(), "");
}

}  // namespace
}  // namespace vballs::e2e
