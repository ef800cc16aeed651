// The real program started with standard input or standard output not open
// at all, as a careless parent or `vballs <&- >&-` leaves them: a closed
// stream is one that is redirected and empty. The descriptors are never
// lent to the files and terminals the program opens.

#include <gtest/gtest.h>

#include <string>

#include "tests/e2e/game_road.h"
#include "tests/e2e/launcher_checks.h"
#include "tests/e2e/title_picture.h"

namespace vballs::e2e {
namespace {

constexpr std::string_view kInputEnded = "Input past end of file in line 1 of module VBALLS  ";

struct ClosedCase {
  const char* name;
  InputKind input;
  OutputKind output;
  bool controlling_terminal;
  bool picture;  // the title and the report are drawn on the terminal
};

void PrintTo(const ClosedCase& c, std::ostream* os) { *os << c.name; }

// With no standard input the prompt finds its input ended at once: the run
// ends with the report and without the key wait, whatever is typed at the
// terminal, which is not the program's keyboard.
const ClosedCase kInputClosed[] = {
    {"StandardInput", InputKind::closed, OutputKind::terminal, true, true},
    // The screen is then the controlling terminal, the report goes nowhere.
    {"BothStreams", InputKind::closed, OutputKind::closed, true, false},
    {"BothStreamsAndNoTerminal", InputKind::closed, OutputKind::closed, false, false},
};

class ClosedInput : public ::testing::TestWithParam<ClosedCase> {};

TEST_P(ClosedInput, EndsAtThePromptWithTheFilesUntouched) {
  const ClosedCase& c = GetParam();
  GameRoad road(
      {.input = c.input, .output = c.output, .controlling_terminal = c.controlling_terminal});
  PtySession& session = road.session();
  ASSERT_TRUE(session.start()) << session.describe();
  // Typed at the terminal, which is not the keyboard here: it stays there.
  if (c.controlling_terminal) session.type("42");
  std::optional<int> code = session.wait_exit();
  ASSERT_TRUE(code.has_value()) << "still running:\n" << session.describe();
  EXPECT_EQ(*code, 0) << session.describe();
  EXPECT_TRUE(road.restored(road.now())) << "nothing is made or changed";
  if (c.picture) {
    const VtermScreen& screen = session.screen();
    EXPECT_EQ(title_and_prompt().differences(screen, 1, 11), "") << session.describe();
    EXPECT_NE(screen.find_row(kInputEnded), 0) << session.describe();
    EXPECT_EQ(screen.find_row("42"), 0) << "the typed reply is not echoed\n" << session.describe();
    EXPECT_EQ(screen.find_row("Hit any key"), 0) << session.describe();
  }
  if (c.controlling_terminal) {
    EXPECT_TRUE(terminal_given_back(session)) << session.describe();
    EXPECT_EQ(session.take_unread_input(), "42") << "what was typed stays for the shell";
  } else {
    EXPECT_EQ(session.terminal_bytes(), 0u) << "no screen to draw on";
  }
}

INSTANTIATE_TEST_SUITE_P(Closed, ClosedInput, ::testing::ValuesIn(kInputClosed),
                         [](const auto& info) { return std::string(info.param.name); });

// Without standard output the screen is the controlling terminal: the whole
// road runs from its keyboard, and every file comes back.
TEST(ClosedOutput, TheRoadRunsOnTheControllingTerminal) {
  GameRoad road({.output = OutputKind::closed});
  PtySession& session = road.session();
  ASSERT_TRUE(session.start()) << session.describe();
  ASSERT_TRUE(session.wait_until(shows_title_and_prompt)) << session.describe();
  session.type("42\r");
  ASSERT_TRUE(session.wait_for_text(kKeyGate)) << session.describe();
  EXPECT_TRUE(road.swapped(road.now(), "42"));
  session.type(" ");
  expect_the_whole_road(road, "42");
  EXPECT_TRUE(terminal_given_back(session)) << session.describe();
}

// With no screen anywhere and the keys from a pipe, the road runs blind to
// its end: the byte after the reply is the key at the gate.
TEST(ClosedOutput, TheRoadRunsWithNoScreenAtAll) {
  GameRoad road(
      {.input = InputKind::pipe, .output = OutputKind::closed, .controlling_terminal = false});
  PtySession& session = road.session();
  ASSERT_TRUE(session.start()) << session.describe();
  session.type("42\r ");
  session.close_input();
  expect_the_whole_road(road, "42");
  EXPECT_EQ(session.terminal_bytes(), 0u) << "no screen to draw on";
}

// The report goes where standard output goes, nowhere, and with output
// redirected there is no key wait: the run ends, the screen as it stood,
// the files untouched.
TEST(ClosedOutput, AnErrorEndsTheRunWithoutAReportOrAKeyWait) {
  GameRoad road({.output = OutputKind::closed});
  PtySession& session = road.session();
  ASSERT_TRUE(session.start()) << session.describe();
  ASSERT_TRUE(session.wait_until(shows_title_and_prompt)) << session.describe();
  session.type("1e39\r");
  std::optional<int> code = session.wait_exit();
  ASSERT_TRUE(code.has_value()) << "still running:\n" << session.describe();
  EXPECT_EQ(*code, 0) << session.describe();
  EXPECT_EQ(session.screen().find_row("Overflow"), 0) << session.describe();
  EXPECT_EQ(session.screen().find_row("Hit any key"), 0) << session.describe();
  EXPECT_TRUE(road.restored(road.now()));
  EXPECT_TRUE(terminal_given_back(session)) << session.describe();
}

}  // namespace
}  // namespace vballs::e2e
