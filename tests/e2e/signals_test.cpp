// The terminal after the signals that end or stop a run from outside.

#include <gtest/gtest.h>
#include <signal.h>

#include <string>

#include "tests/e2e/launcher_checks.h"
#include "tests/e2e/pty_session.h"
#include "tests/e2e/title_picture.h"

namespace vballs::e2e {
namespace {

struct EndingSignal {
  const char* name;
  int number;
};

void PrintTo(const EndingSignal& c, std::ostream* os) { *os << c.name; }

// Each gives the terminal back, then ends the program by that same signal.
const EndingSignal kEndingSignals[] = {
    {"Term", SIGTERM},
    {"Hangup", SIGHUP},
    {"Quit", SIGQUIT},
};

class EndedBy : public ::testing::TestWithParam<EndingSignal> {};

TEST_P(EndedBy, GivesTheTerminalBackAndEndsByTheSignal) {
  PtySession session({});
  ASSERT_TRUE(session.start()) << session.describe();
  ASSERT_TRUE(session.wait_until(shows_title_and_prompt)) << session.describe();
  session.type("12");
  ASSERT_TRUE(session.wait_until([](const VtermScreen& s) { return s.text(12, 39, 40) == "12"; }))
      << session.describe();
  session.send_signal(GetParam().number);
  std::optional<int> code = session.wait_exit();
  ASSERT_TRUE(code.has_value()) << "still running:\n" << session.describe();
  EXPECT_EQ(*code, 128 + GetParam().number) << session.describe();
  EXPECT_TRUE(terminal_given_back(session)) << session.describe();
  // Nothing is cleared: the picture stays.
  EXPECT_EQ(title_and_prompt().differences(session.screen(), 1, 11), "") << session.describe();
  EXPECT_EQ(session.screen().text(12, 37, 40), "? 12");
}

INSTANTIATE_TEST_SUITE_P(FromOutside, EndedBy, ::testing::ValuesIn(kEndingSignals),
                         [](const auto& info) { return std::string(info.param.name); });

// A stop gives the terminal back to the shell; going on takes it again and
// draws the picture anew over whatever the shell left.
TEST(JobControl, StopGivesTheTerminalBackAndContinueDrawsAgain) {
  PtySession session({});
  ASSERT_TRUE(session.start()) << session.describe();
  ASSERT_TRUE(session.wait_until(shows_title_and_prompt)) << session.describe();
  session.type("12");
  ASSERT_TRUE(session.wait_until([](const VtermScreen& s) { return s.text(12, 39, 40) == "12"; }))
      << session.describe();

  session.send_signal(SIGTSTP);
  ASSERT_TRUE(session.wait_stopped()) << session.describe();
  EXPECT_EQ(mode_differences(session.initial_terminal_modes(), session.terminal_modes()), "");
  EXPECT_TRUE(session.screen().cursor_visible());
  EXPECT_TRUE(session.scroll_region_is_full());

  // The shell writes over the screen meanwhile.
  session.screen().feed("\x1b[2J\x1b[H$ fg\r\n");
  session.send_signal(SIGCONT);
  ASSERT_TRUE(session.wait_until([](const VtermScreen& s) {
    return s.text(12, 37, 40) == "? 12" && s.cell(7, 50).glyph == U'\u00A5' &&
           s.cursor() == ScreenPos{12, 41};
  })) << session.describe();
  EXPECT_EQ(title_and_prompt().differences(session.screen(), 1, 11), "") << session.describe();

  // The keyboard is the program's again: the reply goes on where it was.
  session.type("3");
  ASSERT_TRUE(session.wait_until([](const VtermScreen& s) { return s.text(12, 39, 41) == "123"; }))
      << session.describe();
  session.type(kCtrlC);
  ASSERT_TRUE(waits_for_a_key_then_exits(session));
  EXPECT_TRUE(terminal_given_back(session)) << session.describe();
}

}  // namespace
}  // namespace vballs::e2e
