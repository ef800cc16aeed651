// Terminals unlike the PC's screen: one that never tells where its cursor
// is, one of 40x10, one resized while the prompt waits. What they show is
// the launcher's best; the run must still go the whole road, every file
// must come back, and the terminal must be given back as found.

#include <gtest/gtest.h>
#include <termios.h>

#include <string>

#include "tests/e2e/game_road.h"
#include "tests/e2e/launcher_checks.h"
#include "tests/e2e/title_picture.h"

namespace vballs::e2e {
namespace {

// The end of a whole road with the count 42, and the terminal as found.
void expect_whole_road(GameRoad& road) {
  expect_the_whole_road(road, "42");
  EXPECT_TRUE(terminal_given_back(road.session())) << road.session().describe();
}

struct TerminalCase {
  const char* name;
  SessionOptions options;
};

void PrintTo(const TerminalCase& c, std::ostream* os) { *os << c.name; }

const TerminalCase kSilent[] = {
    {"NoCursorReport", {.answers_cursor_reports = false}},
    // No answer to any question: no DA1 to fence the start's questions, no
    // cursor style, no keyboard protocol.
    {"NoAnswerAtAll",
     {.answers_status_requests = false,
      .answers_cursor_reports = false,
      .answers_device_attributes = false}},
    // The screen's own tty is asked, the keyboard being a pipe.
    {"NoCursorReportWithRedirectedInput",
     {.input = InputKind::pipe, .answers_cursor_reports = false}},
};

class SilentTerminal : public ::testing::TestWithParam<TerminalCase> {};

// After each command the launcher asks where the command left the cursor.
// Without an answer it goes on from the start of the next row, so that
// nothing a command may have written is overwritten: the key gate stands
// below the reply, and the prompt stays as it was.
TEST_P(SilentTerminal, GoesOnBelowWhatTheCommandsMayHaveWritten) {
  GameRoad road(GetParam().options);
  PtySession& session = road.session();
  ASSERT_TRUE(session.start()) << session.describe();
  const bool piped = GetParam().options.input == InputKind::pipe;
  if (!piped) {
    ASSERT_TRUE(session.wait_until(shows_title_and_prompt)) << session.describe();
  }
  session.type("42\r");
  ASSERT_TRUE(session.wait_for_text(kKeyGate)) << session.describe();
  const int gate_row = session.screen().find_row(kKeyGate);
  EXPECT_GT(gate_row, kReplyStart.row) << session.describe();
  EXPECT_TRUE(shows_key_gate(session.screen(), gate_row));
  EXPECT_EQ(title_and_prompt().differences(session.screen(), 1, 11), "") << session.describe();
  EXPECT_EQ(session.screen().text(kReplyStart.row, kReplyStart.column, kReplyStart.column + 1),
            "42");
  session.type(" ");
  if (piped) session.close_input();
  expect_whole_road(road);
}

INSTANTIATE_TEST_SUITE_P(Terminals, SilentTerminal, ::testing::ValuesIn(kSilent),
                         [](const auto& info) { return std::string(info.param.name); });

// Keys typed once raw mode is on wait for the prompt, as typed-ahead keys
// do; the gate takes the key typed after the reply.
bool in_raw_mode(PtySession& session) {
  return session.wait_until(
      [&session](const VtermScreen&) { return (session.terminal_modes().c_lflag & ICANON) == 0; });
}

const TerminalCase kSmall[] = {
    {"FortyByTen", {.rows = 10, .columns = 40}},
    // The commands' new lines scroll the text window, which such a
    // terminal has no scroll region for.
    {"FortyByTenWithoutCursorReport", {.answers_cursor_reports = false, .rows = 10, .columns = 40}},
};

class SmallTerminal : public ::testing::TestWithParam<TerminalCase> {};

// 40 columns and 10 rows show the top left of the PC's screen; the prompt
// and the gate lie below it.
TEST_P(SmallTerminal, RunsTheWholeRoad) {
  GameRoad road(GetParam().options);
  PtySession& session = road.session();
  ASSERT_TRUE(session.start()) << session.describe();
  ASSERT_TRUE(in_raw_mode(session)) << session.describe();
  session.type("42\r");
  // The key for the gate once the three renames have asked for the cursor:
  // a key typed sooner would spare them the question.
  ASSERT_TRUE(session.wait_until([&session](const VtermScreen&) {
    const std::string& out = session.terminal_output();
    std::size_t asked = 0;
    for (std::size_t at = out.find("\x1b[6n"); at != std::string::npos;
         at = out.find("\x1b[6n", at + 1)) {
      ++asked;
    }
    return asked >= 3;
  })) << session.describe();
  session.type(" ");
  expect_whole_road(road);
}

INSTANTIATE_TEST_SUITE_P(Terminals, SmallTerminal, ::testing::ValuesIn(kSmall),
                         [](const auto& info) { return std::string(info.param.name); });

// The prompt is typed in pieces between resizes, down to a single cell:
// each size repaints what fits, and at 80x25 again the screen is whole.
TEST(ResizedTerminal, KeepsTheReplyAndTheScreenAcrossResizes) {
  GameRoad road;
  PtySession& session = road.session();
  ASSERT_TRUE(session.start()) << session.describe();
  ASSERT_TRUE(session.wait_until(shows_title_and_prompt)) << session.describe();
  struct Step {
    int rows;
    int columns;
    const char* typed;
  };
  const Step steps[] = {{10, 40, "4"}, {1, 1, ""}, {50, 132, "2"}, {25, 80, ""}};
  for (const Step& step : steps) {
    session.resize(step.rows, step.columns);
    session.type(step.typed);
    // The repaint begins with an erase of the whole screen.
    const std::size_t before = session.terminal_output().size();
    ASSERT_TRUE(session.wait_until([&session, before](const VtermScreen&) {
      return session.terminal_output().find("\x1b[2J", before) != std::string::npos;
    })) << step.rows
        << "x" << step.columns << "\n"
        << session.describe();
  }
  ASSERT_TRUE(session.wait_until([](const VtermScreen& s) {
    return s.text(kReplyStart.row, kReplyStart.column, kReplyStart.column + 1) == "42";
  })) << session.describe();
  EXPECT_EQ(title_and_prompt().differences(session.screen(), 1, 11), "") << session.describe();
  session.type("\r");
  ASSERT_TRUE(session.wait_for_text(kKeyGate)) << session.describe();
  session.type(" ");
  expect_whole_road(road);
}

}  // namespace
}  // namespace vballs::e2e
