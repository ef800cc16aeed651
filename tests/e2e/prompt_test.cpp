// The ball-count prompt and the refusal screen of the real program.

#include <gtest/gtest.h>

#include <string>

#include "tests/e2e/launcher_checks.h"
#include "tests/e2e/pty_session.h"
#include "tests/e2e/title_picture.h"

namespace vballs::e2e {
namespace {

class Prompt : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(session.start()) << session.describe();
    ASSERT_TRUE(session.wait_until(shows_title_and_prompt)) << session.describe();
  }
  const VtermScreen& screen() const { return session.screen(); }

  PtySession session{{}};
};

TEST_F(Prompt, EchoesTheReplyInGreenAfterTheQuestionMark) {
  session.type("42");
  ASSERT_TRUE(session.wait_until([](const VtermScreen& s) { return s.text(12, 39, 40) == "42"; }))
      << session.describe();
  EXPECT_EQ(screen().cell(12, 39).attribute(), kGreen);
  EXPECT_EQ(screen().cell(12, 40).attribute(), kGreen);
  EXPECT_EQ(screen().cursor(), (ScreenPos{12, 41}));
}

// Each refusal shows its two bright red lines and the cyan dismissal prompt;
// its reply (anything, or nothing) leads back to the same title screen, as
// often as the player likes.
TEST_F(Prompt, RefusalsLoopBackToTheSameTitleScreen) {
  struct Case {
    std::string reply;
    std::string dismissal;
  };
  const Case cases[] = {
      {"256", ""},     // the least refused count, dismissed by Enter alone
      {"1e3", "ok"},   // a value above 255 in another notation, any reply
      {"+300", "  "},  // a sign, and a reply of spaces
      {"256", "256"},  // the dismissal reply is dropped, not taken as a count
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("reply " + c.reply);
    session.type(c.reply + std::string(kEnter));
    ASSERT_TRUE(session.wait_until([](const VtermScreen& s) {
      return s.cursor() == ScreenPos{17, 55};
    })) << session.describe();

    ExpectedScreen refusal;
    refusal.put(12, 37, "? " + c.reply, kGreen);
    refusal.put(14, 27, "Number must be less than 255!", kBrightRed);
    refusal.put(15, 21, "If you need more than that... Jeez Mahn!", kBrightRed);
    refusal.put(17, 27, "Press <enter> to continue...", kCyan);
    EXPECT_EQ(refusal.differences(screen(), 12, 25), "") << session.describe();
    EXPECT_EQ(title_and_prompt().differences(screen(), 1, 11), "") << session.describe();

    if (!c.dismissal.empty()) {
      session.type(c.dismissal);
      ASSERT_TRUE(session.wait_until([&](const VtermScreen& s) {
        return s.cursor().column == 55 + static_cast<int>(c.dismissal.size());
      })) << session.describe();
      EXPECT_EQ(screen().text(17, 55, 54 + static_cast<int>(c.dismissal.size())), c.dismissal);
      EXPECT_EQ(screen().cell(17, 55).attribute() & 0x7F, kCyan);
    }
    session.type(kEnter);
    ASSERT_TRUE(session.wait_until([](const VtermScreen& s) {
      return s.row_is_blank(14) && s.row_is_blank(17) && shows_title_and_prompt(s);
    })) << session.describe();
    EXPECT_EQ(title_and_prompt().differences(screen()), "") << session.describe();
  }
}

// A reply that the item rules refuse gets "Redo from start" two rows below,
// and the prompt again on the next row.
TEST_F(Prompt, CommaGetsRedoFromStart) {
  session.type("1,000" + std::string(kEnter));
  ASSERT_TRUE(session.wait_for_text("Redo from start")) << session.describe();
  EXPECT_EQ(screen().find_row("Redo from start"), 14) << session.describe();
  EXPECT_EQ(screen().trimmed_row(14), "Redo from start");
  ASSERT_TRUE(session.wait_until([](const VtermScreen& s) {
    return s.cursor() == ScreenPos{15, 39};
  })) << session.describe();
  EXPECT_EQ(screen().text(15, 1, 38), std::string(36, ' ') + "? ");
  EXPECT_EQ(screen().text(12, 37, 43), "? 1,000");
}

}  // namespace
}  // namespace vballs::e2e
