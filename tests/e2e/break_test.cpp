// Breaking off a run of the real program: Ctrl+C at a line input, SIGINT
// from outside, and the key wait and the terminal that follow.

#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "tests/e2e/game_files.h"
#include "tests/e2e/launcher_checks.h"
#include "tests/e2e/pty_session.h"
#include "tests/e2e/title_picture.h"
#include "tests/support/process_io.h"

namespace vballs::e2e {
namespace {

struct BreakCase {
  const char* name;
  std::string before;   // typed at the first prompt before anything else
  bool refuse_first;    // one refused count first, so the screen was cleared in cyan
  bool at_dismissal;    // break at "Press <enter> to continue..." instead
  bool by_signal;       // SIGINT from outside instead of Ctrl+C
  std::string after;    // typed after the break
  ScreenPos message;    // where "*Break*" must stand
  std::uint8_t colour;  // the colour the cells there already had
};

void PrintTo(const BreakCase& c, std::ostream* os) { *os << c.name; }

// "*Break*" is written where the cursor stands, in the colours the cells
// already have: those of the screen's clear (grey on the first pass, cyan
// after a refusal), since nothing else was written there.
const BreakCase kBreakCases[] = {
    {"CtrlCAfterTwelve", "12", false, false, false, "", {12, 41}, kGrey},
    {"SignalAfterTwelve", "12", false, false, true, "", {12, 41}, kGrey},
    // Ctrl+C first moves the cursor to the end of the typed text.
    {"CtrlCWithTheCursorMovedLeft", "12", false, false, false, "", {12, 41}, kGrey},
    // A key typed right behind Ctrl+C is emptied out of the buffer: it does
    // not answer the key wait.
    {"KeyTypedAheadIsDropped", "12", false, false, false, "x", {12, 41}, kGrey},
    {"CtrlCAfterARefusal", "", true, false, false, "", {12, 39}, kCyan},
    {"SignalAfterARefusal", "", true, false, true, "", {12, 39}, kCyan},
    {"CtrlCAtTheDismissalPrompt", "256\r", false, true, false, "", {17, 55}, kGrey},
};

class Break : public ::testing::TestWithParam<BreakCase> {};

TEST_P(Break, WritesBreakWaitsForAKeyAndGivesTheTerminalBack) {
  const BreakCase& c = GetParam();
  PtySession session({});
  ASSERT_TRUE(session.start()) << session.describe();
  ASSERT_TRUE(session.wait_until(shows_title_and_prompt)) << session.describe();
  if (c.refuse_first) {
    session.type("256\r");
    ASSERT_TRUE(session.wait_for_text("Press <enter> to continue...")) << session.describe();
    session.type(kEnter);
    ASSERT_TRUE(session.wait_until([](const VtermScreen& s) {
      return s.row_is_blank(17) && shows_title_and_prompt(s);
    })) << session.describe();
  }
  session.type(c.before);
  if (c.at_dismissal) {
    ASSERT_TRUE(session.wait_until([](const VtermScreen& s) {
      return s.cursor() == ScreenPos{17, 55};
    })) << session.describe();
  } else if (!c.before.empty()) {
    ASSERT_TRUE(session.wait_until([&](const VtermScreen& s) {
      return s.text(12, 39, 38 + static_cast<int>(c.before.size())) == c.before;
    })) << session.describe();
  }
  if (std::string(c.name) == "CtrlCWithTheCursorMovedLeft") {
    session.screen().press(TerminalKey::left);
    session.screen().press(TerminalKey::left);
    ASSERT_TRUE(session.wait_until([](const VtermScreen& s) { return s.cursor() == kReplyStart; }))
        << session.describe();
  }
  if (c.by_signal) {
    session.send_signal(SIGINT);
  } else {
    session.type(std::string(kCtrlC) + c.after);
  }

  ASSERT_TRUE(session.wait_for_text("*Break*")) << session.describe();
  const VtermScreen& screen = session.screen();
  EXPECT_EQ(screen.text(c.message.row, c.message.column, c.message.column + 6), "*Break*")
      << session.describe();
  EXPECT_EQ(screen.cell(c.message.row, c.message.column).attribute(), c.colour)
      << session.describe();
  if (!c.before.empty() && !c.at_dismissal) {
    EXPECT_EQ(screen.text(12, 37, 40), "? 12") << "the typed text stays";
  }
  ASSERT_TRUE(waits_for_a_key_then_exits(session));
  EXPECT_EQ(screen.find_row("Hit any key to return to system"), c.message.row + 1)
      << session.describe();
  EXPECT_TRUE(terminal_given_back(session)) << session.describe();
  EXPECT_TRUE(std::filesystem::is_empty(session.working_dir())) << "a break here touches no file";
}

INSTANTIATE_TEST_SUITE_P(AtThePrompts, Break, ::testing::ValuesIn(kBreakCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A settings file whose first line is 5 GiB of NULs, a sparse file that
// takes no room on the disk: the launcher reads a line whole, to its end
// (the 4 GiB that DOS's offsets reach), dropping the NULs. A break while it
// does is taken at once, in the line, not seconds later at its end.
TEST(BreakDuringTheCopy, IsTakenInsideALineOfGigabytes) {
  constexpr std::uint64_t kLine = std::uint64_t{5} << 30;
  constexpr std::uint64_t kUnderWay = 1 << 20;
  ScratchDir scratch;
  const std::string work = scratch.subdir("work");
  make_game_dir(work);
  const std::filesystem::path settings = game_file_path(work, "user.txt");
  std::ofstream(settings, std::ios::trunc).close();
  std::filesystem::resize_file(settings, kLine);
  PtySession session({.working_dir = work});
  ASSERT_TRUE(session.start()) << session.describe();
  ASSERT_TRUE(session.wait_until(shows_title_and_prompt)) << session.describe();
  session.type("7\r");
  // The copy is under way: the launcher has read a mebibyte of the line.
  const auto deadline = std::chrono::steady_clock::now() + patience();
  while (test_support::bytes_read_by(session.pid()) < kUnderWay) {
    ASSERT_LT(std::chrono::steady_clock::now(), deadline) << session.describe();
    session.wait_until([](const VtermScreen&) { return false; }, std::chrono::milliseconds(2));
  }
  session.send_signal(SIGINT);
  ASSERT_TRUE(session.wait_for_text("*Break*")) << session.describe();
  // Waiting for a key now, it read on no further than a few blocks: far
  // from the line's end.
  EXPECT_LT(test_support::bytes_read_by(session.pid()), kLine / 5)
      << "the break waited for the line's end";
  EXPECT_EQ(std::filesystem::file_size(game_file_path(work, "user.tmp")), 0u);
  EXPECT_TRUE(waits_for_a_key_then_exits(session));
}

}  // namespace
}  // namespace vballs::e2e
