// VBALLS.COM's whole road in a real DOSBox, headless, with its keys from a
// file and its output to another ("VBALLS.COM < KEYS.TXT > OUT.TXT"), the ten
// commands run by DOSBox's own COMMAND.COM and the project's demo game.
//
// DOSBox's shell is not MS-DOS's: it has no ATTRIB (the command does
// nothing), so the demo game can write its score files during the road; and
// its REN refuses a target that exists without a word. The test checks what
// DOSBox does and fakes neither.

#include <gtest/gtest.h>

#include <string>

#include "tests/dos/dosbox_fixture.h"
#include "tests/support/rewritten_settings.h"

namespace vballs::dos_test {
namespace {

class DosboxRoad : public DosboxTest {};

// One line of MOMENT.LST for `name`, or empty.
std::string listed(const std::string& listing, const std::string& name) {
  std::size_t at = 0;
  while (at < listing.size()) {
    std::size_t end = listing.find("\r\n", at);
    if (end == std::string::npos) end = listing.size();
    std::string line = listing.substr(at, end - at);
    if (line.rfind(name + " ", 0) == 0) return line;
    at = end + 2;
  }
  return "";
}

TEST_F(DosboxRoad, RefusesACountLoopsBackAndRunsTheGameOnTheRewrittenSettings) {
  make_dos_game_dir(game(), true);
  const std::map<std::string, std::string> before = dos_files_in(game());
  const std::string settings = before.at("USER.TXT");
  // 300 is refused, Enter dismisses the refusal screen, the title comes
  // back, 42 is taken, and the space passes the key gate.
  test_support::write_file((game() / "KEYS.TXT").string(), "300\r\r42\r ");
  ASSERT_TRUE(run_dosbox(options({"VBALLS.COM < KEYS.TXT > OUT.TXT"})));

  // The game's moment: the rewritten settings byte for byte, the player's
  // settings and the parameters moved aside, nothing left of USER.TMP.
  EXPECT_EQ(game_file("MOMENT.TXT"), test_support::rewritten_settings(settings, "42"));
  const std::string listing = game_file("MOMENT.LST");
  EXPECT_EQ(listed(listing, "USER.BAK"), "USER.BAK 20 " + std::to_string(settings.size()))
      << listing;
  EXPECT_EQ(listed(listing, "PARAM.BAK"),
            "PARAM.BAK 20 " + std::to_string(before.at("PARAM.DAT").size()))
      << listing;
  EXPECT_EQ(listed(listing, "PARAM.DAT"), "") << listing;
  EXPECT_EQ(listed(listing, "USER.TMP"), "") << listing;
  // No ATTRIB in DOSBox's shell: the score files stay writable.
  EXPECT_EQ(listed(listing, "SCORE1.DAT"),
            "SCORE1.DAT 20 " + std::to_string(before.at("SCORE1.DAT").size()))
      << listing;

  // After the road: the settings and parameters back as they were, no
  // working file left. The demo game wrote its line into the score files,
  // which DOSBox could not protect.
  std::map<std::string, std::string> after = dos_files_in(game());
  EXPECT_EQ(after["USER.TXT"], settings);
  EXPECT_EQ(after["PARAM.DAT"], before.at("PARAM.DAT"));
  for (const char* working : {"USER.TMP", "USER.BAK", "PARAM.BAK"}) {
    EXPECT_EQ(after.count(working), 0u) << working << " is left over";
  }
  for (const char* score : {"SCORE1.DAT", "SCORE2.DAT"}) {
    EXPECT_EQ(after[score].rfind(before.at(score), 0), 0u) << score;
    EXPECT_GT(after[score].size(), before.at(score).size()) << score;
  }

  // Standard output holds the game's report alone: the ordinary end of the
  // launcher writes nothing, and the commands wrote nothing either.
  const std::string out = game_file("OUT.TXT");
  EXPECT_EQ(out, game_file("RESULT.TXT"));
  EXPECT_NE(out.find("NUMBALLS line read: NUMBALLS = 42\r\n"), std::string::npos) << out;
  EXPECT_NE(out.find("SCORE1.DAT: written\r\n"), std::string::npos) << out;
}

// DOSBox's REN, asked to rename onto a name that exists, leaves both files
// as they were and says nothing: the launcher's road relies on the order of
// its commands, never on a rename replacing a file.
TEST_F(DosboxRoad, DosboxRenameOntoAnExistingNameChangesNothingAndSaysNothing) {
  make_dos_game_dir(game(), false);
  test_support::write_file((game() / "user.bak").string(), "older\r\n");
  const std::string settings = game_file("user.txt");
  ASSERT_TRUE(run_dosbox(options({"rename user.txt user.bak > OUT.TXT"})));
  std::map<std::string, std::string> after = dos_files_in(game());
  EXPECT_EQ(after["USER.TXT"], settings);
  EXPECT_EQ(after["USER.BAK"], "older\r\n");
  EXPECT_EQ(after["OUT.TXT"], "");
}

}  // namespace
}  // namespace vballs::dos_test
