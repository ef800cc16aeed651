// Real key presses for VBALLS.COM: DOSBox in an X display of its own
// (Xvfb), keys pressed with xdotool, which DOSBox turns into the keyboard's
// bytes at port 60h and int 9, where the launcher's keyboard handler sees
// them first. DUMP.COM runs VBALLS.COM and saves the screen at its end; the
// test watches DOSBox's window (Xvfb's screen file) to know when a key is
// due.
//
// DOSBox 0.74 never delivers PrtSc, so Ctrl+PrtSc (the printer echo) cannot
// be pressed here; the keyboard handler's reading of its bytes is tested in
// dos_logic_test.cpp.

#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "tests/dos/dosbox_fixture.h"
#include "tests/dos/x_display.h"
#include "tests/support/rewritten_settings.h"

namespace vballs::dos_test {
namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;

// PC colours of the screens.
constexpr int kGreen = 2;
constexpr int kGrey = 7;
constexpr int kYellow = 14;

// Where the ball-count prompt's "?" and the reply's first character stand.
constexpr int kPromptRow = 12;
constexpr int kQuestionMark = 37;
constexpr int kReplyStart = 39;

class DosKeys : public DosboxTest {
 protected:
  void SetUp() override {
    DosboxTest::SetUp();
    if (IsSkipped()) return;
    if (std::string why = why_x_display_missing(); !why.empty()) GTEST_SKIP() << why;
    display_ = std::make_unique<XDisplay>(scratch_.subdir("x"));
    ASSERT_TRUE(display_->start()) << display_->failure();
    make_dos_game_dir(game(), false);
    before_ = dos_files_in(game());
    DosboxOptions o = options({"DUMP.COM"});
    o.display = display_->name();
    dosbox_ = std::make_unique<DosboxProcess>(o);
    ASSERT_TRUE(dosbox_->start()) << dosbox_->describe();
    ASSERT_TRUE(display_->focus_dosbox(seconds(30))) << dosbox_->describe();
  }

  XDisplay& x() { return *display_; }

  ::testing::AssertionResult at_the_prompt() {
    if (x().wait_for_cell(kPromptRow, kQuestionMark, kGreen, seconds(30))) {
      return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << "no prompt\n" << dosbox_->describe();
  }

  // "Hit any key to return to system" at the start of `row`; a key ends the
  // run, DUMP.COM saves the screen and DOSBox ends.
  ::testing::AssertionResult key_wait_then_end(int row) {
    if (!x().wait_for_cell(row, 1, kGrey, seconds(30))) {
      return ::testing::AssertionFailure() << "no key wait on row " << row;
    }
    x().key({"space"});
    std::optional<int> status = dosbox_->wait_exit(seconds(60));
    if (!status || *status != 0) return ::testing::AssertionFailure() << dosbox_->describe();
    screen_ = DumpedScreen::read(game() / "SCREEN.DAT");
    if (!screen_) return ::testing::AssertionFailure() << "DUMP.COM left no SCREEN.DAT";
    if (screen_->bios(kRan) != 1 || screen_->bios(kExitCode) != 0 ||
        !screen_->machine_given_back()) {
      return ::testing::AssertionFailure() << screen_->describe();
    }
    return ::testing::AssertionSuccess();
  }

  // The files the test did not make: the game's.
  std::map<std::string, std::string> game_files() const {
    std::map<std::string, std::string> files = dos_files_in(game());
    files.erase("SCREEN.DAT");
    return files;
  }

  std::unique_ptr<XDisplay> display_;
  std::unique_ptr<DosboxProcess> dosbox_;
  std::map<std::string, std::string> before_;
  std::optional<DumpedScreen> screen_;
};

const std::string kPromptIndent(kQuestionMark - 1, ' ');

TEST_F(DosKeys, CtrlBreakAtThePromptBreaksRightAfterTheTypedText) {
  ASSERT_TRUE(at_the_prompt());
  x().type("12");
  ASSERT_TRUE(x().wait_for_cell(kPromptRow, kReplyStart + 1, kGreen, seconds(10)));
  x().key({"ctrl+Break"});
  ASSERT_TRUE(key_wait_then_end(kPromptRow + 1));
  EXPECT_EQ(screen_->row_text(kPromptRow), kPromptIndent + "? 12*Break*") << screen_->describe();
  EXPECT_EQ(screen_->row_text(kPromptRow + 1), "Hit any key to return to system");
  EXPECT_EQ(game_files(), before_);
}

TEST_F(DosKeys, CtrlBreakDuringTheSoundShowLeavesTheFilesSwapped) {
  ASSERT_TRUE(at_the_prompt());
  x().type("42");
  x().key({"Return"});
  // The third rename has run when PARAM.BAK is there: the show plays now,
  // for about 0.77 s.
  auto deadline = std::chrono::steady_clock::now() + seconds(30);
  while (!fs::exists(game() / "PARAM.BAK") && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(milliseconds(5));
  }
  x().key({"ctrl+Break"});
  ASSERT_TRUE(key_wait_then_end(kPromptRow + 3));
  // Broken off before the key gate was written on its row.
  EXPECT_EQ(screen_->row_text(kPromptRow + 2), "*Break*") << screen_->describe();
  std::map<std::string, std::string> files = game_files();
  EXPECT_EQ(files["USER.TXT"], test_support::rewritten_settings(before_.at("USER.TXT"), "42"));
  EXPECT_EQ(files["USER.BAK"], before_.at("USER.TXT"));
  EXPECT_EQ(files["PARAM.BAK"], before_.at("PARAM.DAT"));
  EXPECT_EQ(files.count("PARAM.DAT"), 0u);
}

// The pause holds the run at its next Ctrl+Break test; Ins, a toggle like
// the lock keys, does not end it; the next key does and is swallowed.
// Chained to the BIOS, the pause would have ended at Ins and let 2 through.
TEST_F(DosKeys, PauseHoldsUntilAKeyWhichIsSwallowed) {
  ASSERT_TRUE(at_the_prompt());
  x().type("1");
  ASSERT_TRUE(x().wait_for_cell(kPromptRow, kReplyStart, kGreen, seconds(10)));
  x().key({"Pause", "Insert"});
  x().type("23");
  ASSERT_TRUE(x().wait_for_cell(kPromptRow, kReplyStart + 1, kGreen, seconds(10)));
  x().key({"ctrl+Break"});
  ASSERT_TRUE(key_wait_then_end(kPromptRow + 1));
  EXPECT_EQ(screen_->row_text(kPromptRow), kPromptIndent + "? 13*Break*") << screen_->describe();
}

// The BIOS cursor of the line editor, as DOSBox's VGA draws it on the blank
// cell after the prompt: an underline in the cell's last lines in overwrite
// mode, the lower half of the cell in insert mode. The cursor blinks: the
// test waits for the shape to show.
TEST_F(DosKeys, TheCursorIsAnUnderlineAndAHalfBlockInInsertMode) {
  ASSERT_TRUE(at_the_prompt());
  auto shows = [&](std::uint16_t shape) {
    auto deadline = std::chrono::steady_clock::now() + seconds(10);
    std::optional<std::uint16_t> rows;
    while (std::chrono::steady_clock::now() < deadline) {
      rows = x().lit_rows(kPromptRow, kReplyStart);
      if (rows == shape) return ::testing::AssertionSuccess();
      std::this_thread::sleep_for(milliseconds(20));
    }
    return ::testing::AssertionFailure()
           << "the cursor's cell lights rows " << std::hex << rows.value_or(0) << ", not " << shape;
  };
  // Scan lines 0607h of the CGA's 8, scaled by the VGA BIOS to 16.
  EXPECT_TRUE(shows(0x6000));  // lines 13 and 14
  x().key({"Insert"});
  EXPECT_TRUE(shows(0xFF00));  // lines 8 to 15
  x().key({"Insert"});
  EXPECT_TRUE(shows(0x6000));
  x().key({"ctrl+Break"});
  ASSERT_TRUE(key_wait_then_end(kPromptRow + 1));
}

// The line editor's extended keys, as the enhanced keyboard's BIOS gives
// them (E0h and the scan code from int 16h AH=10h).
TEST_F(DosKeys, TheLineEditorsExtendedKeysEditTheReply) {
  ASSERT_TRUE(at_the_prompt());
  x().type("ab12");
  x().key({"Home", "Delete", "Insert"});  // "b12", insert mode at its start
  x().type("c");                          // "cb12"
  x().key({"End"});                       // overwrite mode again, at the end
  x().type(" de fg");                     // "cb12 de fg"
  x().key({"ctrl+Left", "ctrl+Left", "Delete", "ctrl+Right", "ctrl+End"});  // "cb12 e "
  x().type("z");
  x().key({"Return"});
  // "cb12 e z" is worth 0: accepted. The key gate, then a break there.
  ASSERT_TRUE(x().wait_for_cell(kPromptRow + 2, 23, kYellow, seconds(30))) << dosbox_->describe();
  x().key({"ctrl+Break"});
  ASSERT_TRUE(key_wait_then_end(kPromptRow + 4));
  EXPECT_EQ(screen_->row_text(kPromptRow), kPromptIndent + "? cb12 e z") << screen_->describe();
  std::map<std::string, std::string> files = game_files();
  EXPECT_EQ(files["USER.TXT"],
            test_support::rewritten_settings(before_.at("USER.TXT"), "cb12 e z"));
}

}  // namespace
}  // namespace vballs::dos_test
