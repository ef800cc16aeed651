// The cursor comes back in the style the terminal had: the style it tells
// when asked (DECRQSS), or its own default (DECSCUSR 0) where it does not
// tell.

#include <gtest/gtest.h>

#include <string>

#include "tests/e2e/launcher_checks.h"
#include "tests/e2e/pty_session.h"

namespace vballs::e2e {
namespace {

// libvterm numbers the shapes 1 block, 2 underline, 3 bar.
constexpr int kBlock = 1;
constexpr int kUnderline = 2;
constexpr int kBar = 3;

struct CursorStyleCase {
  const char* name;
  std::string style_before;  // DECSCUSR sent to the terminal before the run
  bool answers;              // the terminal answers DECRQSS
  int shape_after;
  bool blinking_after;
};

void PrintTo(const CursorStyleCase& c, std::ostream* os) { *os << c.name; }

const CursorStyleCase kCases[] = {
    {"SteadyUnderlineTold", "\x1b[4 q", true, kUnderline, false},
    {"BlinkingBarTold", "\x1b[5 q", true, kBar, true},
    {"SteadyBlockTold", "\x1b[2 q", true, kBlock, false},
    // libvterm's own default, which it takes DECSCUSR 0 for, is a blinking
    // block.
    {"UntoldOwnDefault", "\x1b[4 q", false, kBlock, true},
};

class CursorStyle : public ::testing::TestWithParam<CursorStyleCase> {};

TEST_P(CursorStyle, ComesBackAsTheTerminalHadIt) {
  const CursorStyleCase& c = GetParam();
  SessionOptions options;
  options.terminal_state = c.style_before;
  options.answers_status_requests = c.answers;
  PtySession session(options);
  ASSERT_TRUE(session.start()) << session.describe();
  ASSERT_TRUE(session.wait_until(shows_title_and_prompt)) << session.describe();
  // Insert mode changes the cursor's shape; Ctrl+C ends the run.
  session.screen().press(TerminalKey::insert);
  ASSERT_TRUE(session.wait_until([](const VtermScreen& s) { return s.cursor_shape() == kBlock; }))
      << session.describe();
  session.type(kCtrlC);
  ASSERT_TRUE(waits_for_a_key_then_exits(session)) << session.describe();
  EXPECT_EQ(session.screen().cursor_shape(), c.shape_after) << session.describe();
  EXPECT_EQ(session.screen().cursor_blinking(), c.blinking_after) << session.describe();
}

INSTANTIATE_TEST_SUITE_P(Terminals, CursorStyle, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace vballs::e2e
