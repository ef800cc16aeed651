// VBALLS.COM's whole road on FreeDOS in QEMU, as a player types it at the
// PC's keyboard: a refused count, an accepted one, the key gate, and the ten
// commands run by FreeCom with FreeDOS's ATTRIB and the demo game, whose
// score writes the protection must refuse. MOMENT.COM stands in for the game
// first and saves what the game finds.

#include <gtest/gtest.h>

#include <string>

#include "tests/freedos/freedos_fixture.h"
#include "tests/freedos/lane_screens.h"
#include "tests/support/rewritten_settings.h"

namespace vballs::freedos_test {
namespace {

class FreedosRoad : public FreedosTest {};

// The line of MOMENT.LST for `name` ("NAME.EXT ATTRIBUTES SIZE"), or empty.
std::string listed(const std::string& listing, const std::string& name) {
  std::size_t at = listing.find(name + " ");
  if (at == std::string::npos || (at != 0 && listing[at - 1] != '\n')) return "";
  return listing.substr(at, listing.find("\r\n", at) - at);
}

TEST_F(FreedosRoad, RefusesACountThenRunsTheGameWithItsScoresProtectedAndPutsEveryFileBack) {
  boot_floppy().put_game(kGameDir, true);
  const std::map<std::string, std::string> before = boot_floppy().files(kGameDir);
  ASSERT_TRUE(boot({"cd \\GAME", "DUMP.COM A:\\SCREEN.DAT"}));
  QemuMachine& pc = machine();

  ASSERT_TRUE(pc.wait_for_screen([](const auto& s) { return prompt_holds(s, ""); }))
      << pc.describe();
  pc.type("300\r");
  ASSERT_TRUE(pc.wait_for_text(kRefusalText)) << pc.describe();
  pc.type("\r");
  ASSERT_TRUE(pc.wait_for_screen([](const auto& s) {
    return prompt_holds(s, "") && !shows(s, kRefusalText);
  })) << pc.describe();
  pc.type("42\r");
  ASSERT_TRUE(pc.wait_for_text(kKeyGateText)) << pc.describe();
  pc.type(" ");
  ASSERT_TRUE(finish());

  const std::map<std::string, std::string> after = boot_floppy().files(kGameDir);
  const std::string settings = before.at("USER.TXT");
  // What the game found: the rewritten settings, the player's own and the
  // parameters moved aside, the score files read-only (attribute bit 0).
  EXPECT_EQ(after.at("MOMENT.TXT"), test_support::rewritten_settings(settings, "42"));
  const std::string& listing = after.at("MOMENT.LST");
  EXPECT_EQ(listed(listing, "USER.BAK"), "USER.BAK 20 " + std::to_string(settings.size()))
      << listing;
  EXPECT_EQ(listed(listing, "PARAM.DAT"), "") << listing;
  EXPECT_EQ(listed(listing, "USER.TMP"), "") << listing;
  for (const char* score : {"SCORE1.DAT", "SCORE2.DAT"}) {
    EXPECT_EQ(listed(listing, score),
              std::string(score) + " 21 " + std::to_string(before.at(score).size()))
        << listing;
  }
  // The demo game's writes to them were refused by DOS (error 5).
  const std::string& result = after.at("RESULT.TXT");
  EXPECT_NE(result.find("NUMBALLS line read: NUMBALLS = 42"), std::string::npos) << result;
  EXPECT_NE(result.find("SCORE1.DAT: write refused (DOS error 5)"), std::string::npos) << result;
  EXPECT_NE(result.find("SCORE2.DAT: write refused (DOS error 5)"), std::string::npos) << result;

  // Every file back byte for byte, no working file left, the scores writable.
  for (const char* name : {"USER.TXT", "PARAM.DAT", "SCORE1.DAT", "SCORE2.DAT", "VORTANO.EXE"}) {
    EXPECT_EQ(after.at(name), before.at(name)) << name;
  }
  for (const char* working : {"USER.TMP", "USER.BAK", "PARAM.BAK"}) {
    EXPECT_EQ(after.count(working), 0u) << working << " is left over";
  }
  const std::map<std::string, std::string> attributes = boot_floppy().attributes(kGameDir);
  EXPECT_EQ(attributes.at("SCORE1.DAT").find('R'), std::string::npos)
      << attributes.at("SCORE1.DAT");
  EXPECT_EQ(attributes.at("SCORE2.DAT").find('R'), std::string::npos)
      << attributes.at("SCORE2.DAT");

  EXPECT_TRUE(ended_with_the_machine_given_back());
}

}  // namespace
}  // namespace vballs::freedos_test
