// Error reports of the real program, as the terminal shows them.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/e2e/launcher_checks.h"
#include "tests/e2e/pty_session.h"

namespace vballs::e2e {
namespace {

// The reply is held without its Enter, which the test adds; the message is the text that the
// report line must begin with.
struct ReportCase {
  const char* name;
  std::string reply;
  std::string message;
};

void PrintTo(const ReportCase& c, std::ostream* os) { *os << c.name; }

// The largest single is about 3.4e38 and the largest double about 1.8e308, so 1e39 passes only the
// first limit and 1e309 passes both, yet the same message is expected.
const ReportCase kReportCases[] = {
    {"BeyondSinglePrecision", "1e39", "Overflow"},
    {"BeyondDoublePrecision", "1e309", "Overflow"},
    {"LonePercentSign", "%", "Type mismatch"},
    // An accepted count in a directory without user.txt: the settings file
    // is opened first, so user.tmp is never made.
    {"NoSettingsFile", "255", "File not found"},
};

class ErrorReport : public ::testing::TestWithParam<ReportCase> {};

TEST_P(ErrorReport, NamesMessageLabelModuleAndAddressThenWaitsForAKey) {
  const ReportCase& c = GetParam();
  PtySession session({});
  ASSERT_TRUE(session.start()) << session.describe();
  ASSERT_TRUE(session.wait_until(shows_title_and_prompt)) << session.describe();
  session.type(c.reply + std::string(kEnter));

  // Waiting for the message together with " in line " ties the match to a report line, not to the
  // bare word elsewhere on the screen.
  const std::string start = c.message + " in line ";
  ASSERT_TRUE(session.wait_for_text(start)) << session.describe();
  const VtermScreen& screen = session.screen();
  int row = screen.find_row(start);
  // Rows count from 1 and find_row gives 0 for text that is absent, so this also fails when the
  // report is not found.
  EXPECT_GT(row, 12) << "the report follows the reply's row";
  EXPECT_TRUE(is_report_line(screen.trimmed_row(row), c.message, 1)) << session.describe();
  ASSERT_TRUE(waits_for_a_key_then_exits(session));
  EXPECT_TRUE(screen.row_is_blank(row + 1)) << session.describe();
  // With the report on row 14, row 15 must be blank and the key prompt must stand on row 16.
  EXPECT_EQ(screen.find_row("Hit any key to return to system"), row + 2) << session.describe();
  EXPECT_TRUE(terminal_given_back(session)) << session.describe();
  EXPECT_TRUE(std::filesystem::is_empty(session.working_dir())) << "no file is made";
}

INSTANTIATE_TEST_SUITE_P(AtThePrompt, ErrorReport, ::testing::ValuesIn(kReportCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The same failing step names the same address in every run.
TEST(ErrorReportAddress, IsTheSameInEveryRun) {
  std::string rows[2];
  for (std::string& row : rows) {
    // Each pass starts a session of its own, so the two rows come from separate runs of the
    // program.
    PtySession session({});
    ASSERT_TRUE(session.start()) << session.describe();
    ASSERT_TRUE(session.wait_until(shows_title_and_prompt)) << session.describe();
    session.type("1e39\r");
    ASSERT_TRUE(session.wait_for_text("Overflow in line")) << session.describe();
    // The whole row is kept, so the comparison covers the message and label along with the
    // address.
    row = session.screen().trimmed_row(session.screen().find_row("Overflow in line"));
  }
  EXPECT_EQ(rows[0], rows[1]);
}

}  // namespace
}  // namespace vballs::e2e
