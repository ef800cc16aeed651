// The real program with standard input, standard output or both redirected
// away from the terminal: keys are the input's bytes, reports go to the
// output as plain text, and a break or an error ends the run without the
// key wait.

#include <gtest/gtest.h>

#include <string>

#include "tests/e2e/launcher_checks.h"
#include "tests/e2e/pty_session.h"
#include "tests/e2e/title_picture.h"

namespace vballs::e2e {
namespace {

struct ScreenCase {
  const char* name;
  std::string input;      // the whole of standard input, then its end
  std::string last_text;  // what the screen shows last
  int last_row;           // where it begins, at column 1 unless `column` says
  int column;
};

void PrintTo(const ScreenCase& c, std::ostream* os) { *os << c.name; }

// Standard input a pipe, standard output the terminal: the reports appear on
// the screen, and the run ends without waiting for a key.
const ScreenCase kScreenCases[] = {
    // Byte 3 is Ctrl+C: the break path, after the typed 12.
    {"CtrlCByte", "12\x03", "*Break*", 12, 41},
    // Nothing to read at the prompt.
    {"EmptyInput", "", "Input past end of file in line 1 of module VBALLS  ", 0, 1},
    {"Overflow", "1e39\r", "Overflow in line 1 of module VBALLS  ", 0, 1},
    // A refusal, its dismissal, the title again, then the input is used up.
    {"RefusedThenEmpty", "256\r\r", "Input past end of file in line 1 of module VBALLS  ", 0, 1},
    // Byte 10 does nothing; 13 ends the reply.
    {"LineFeedIgnored", "1e\n39\r", "Overflow in line 1 of module VBALLS  ", 0, 1},
};

class InputFromAPipe : public ::testing::TestWithParam<ScreenCase> {};

TEST_P(InputFromAPipe, EndsWithoutTheKeyWait) {
  const ScreenCase& c = GetParam();
  PtySession session({.input = InputKind::pipe});
  ASSERT_TRUE(session.start()) << session.describe();
  session.type(c.input);
  session.close_input();
  std::optional<int> code = session.wait_exit();
  ASSERT_TRUE(code.has_value()) << "still running:\n" << session.describe();
  EXPECT_EQ(*code, 0) << session.describe();

  const VtermScreen& screen = session.screen();
  EXPECT_EQ(title_and_prompt().differences(screen, 1, 11), "") << session.describe();
  int row = screen.find_row(c.last_text);
  ASSERT_NE(row, 0) << session.describe();
  if (c.last_row != 0) {
    EXPECT_EQ(row, c.last_row);
  }
  EXPECT_EQ(screen.text(row, c.column, c.column + static_cast<int>(c.last_text.size()) - 1),
            c.last_text)
      << session.describe();
  EXPECT_EQ(screen.find_row("Hit any key"), 0) << session.describe();
  for (int below = row + 1; below <= kScreenRows; ++below) {
    EXPECT_TRUE(screen.row_is_blank(below)) << "row " << below << "\n" << session.describe();
  }
  EXPECT_TRUE(terminal_given_back(session)) << session.describe();
}

INSTANTIATE_TEST_SUITE_P(Replies, InputFromAPipe, ::testing::ValuesIn(kScreenCases),
                         [](const auto& info) { return std::string(info.param.name); });

struct PlainCase {
  const char* name;
  InputKind input;
  std::string typed;  // into the pipe or at the terminal
  bool controlling_terminal;
  // The whole of standard output: a report's line between two "\n" (its
  // message here), or else exactly this text, with or without a "\n" after.
  std::string report;
  std::string text;
};

void PrintTo(const PlainCase& c, std::ostream* os) { *os << c.name; }

// Standard output a pipe: the report arrives there as plain text with "\n"
// line ends; the picture goes to the controlling terminal, if there is one.
const PlainCase kPlainCases[] = {
    {"NullInput", InputKind::null, "", true, "Input past end of file", ""},
    {"NullInputNoTerminalAtAll", InputKind::null, "", false, "Input past end of file", ""},
    {"PipedCtrlC", InputKind::pipe, "12\x03", true, "", "*Break*"},
    // Keys from the terminal, the report to the pipe.
    {"TerminalInput", InputKind::terminal, "1e39\r", true, "Overflow", ""},
};

class OutputToAPipe : public ::testing::TestWithParam<PlainCase> {};

TEST_P(OutputToAPipe, ReportIsPlainText) {
  const PlainCase& c = GetParam();
  PtySession session({.input = c.input,
                      .output = OutputKind::pipe,
                      .controlling_terminal = c.controlling_terminal});
  ASSERT_TRUE(session.start()) << session.describe();
  if (c.input == InputKind::terminal) {
    ASSERT_TRUE(session.wait_until(shows_title_and_prompt)) << session.describe();
  }
  session.type(c.typed);
  session.close_input();
  std::optional<int> code = session.wait_exit();
  ASSERT_TRUE(code.has_value()) << "still running:\n" << session.describe();
  EXPECT_EQ(*code, 0) << session.describe();
  const std::string& out = session.piped_output();
  if (!c.report.empty()) {
    bool framed = out.size() > 2 && out.front() == '\n' && out.back() == '\n';
    EXPECT_TRUE(framed &&
                is_report_line(std::string_view(out).substr(1, out.size() - 2), c.report, 1))
        << "standard output: [" << out << "]";
  } else {
    EXPECT_TRUE(out == c.text || out == c.text + "\n") << "standard output: [" << out << "]";
  }
  EXPECT_EQ(session.piped_output().find('\x1b'), std::string::npos)
      << "no terminal codes in redirected output";

  if (c.controlling_terminal) {
    EXPECT_EQ(title_and_prompt().differences(session.screen(), 1, 11), "") << session.describe();
    EXPECT_EQ(session.screen().find_row("Hit any key"), 0) << session.describe();
    EXPECT_TRUE(terminal_given_back(session)) << session.describe();
  } else {
    EXPECT_EQ(session.terminal_bytes(), 0u) << "no screen to draw on";
  }
}

INSTANTIATE_TEST_SUITE_P(Reports, OutputToAPipe, ::testing::ValuesIn(kPlainCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace vballs::e2e
