// A handful of ends inside "loadhigh vortano.exe" with the real thing: the
// demo game in DOSBox, headless, run by vballs-shell. Whatever the game had
// done when the end came, the player's settings and parameters wait in
// user.bak and param.bak. After SIGKILL the score files are still protected;
// SIGTERM and SIGHUP end DOSBox and lift the protection before the run ends.
// The next run meets the swapped files: it finds the backups there and ends
// with "File already exists" before it touches a file, and the README's
// advice puts every file back.

#include <gtest/gtest.h>
#include <signal.h>

#include <string>

#include "tests/faults/after_the_end.h"
#include "tests/support/dosbox_headless.h"

namespace vballs::faults {
namespace {

struct DosboxCase {
  const char* name;
  int signal;
  bool whole_group;
  Point point;
};

void PrintTo(const DosboxCase& c, std::ostream* os) { *os << c.name; }

const DosboxCase kDosboxCases[] = {
    {"SigkillWhileDosboxRuns", SIGKILL, true, {Moment::dosbox_running}},
    {"SigkillOnceTheGameHasReported", SIGKILL, true, {Moment::game_report}},
    {"TermWhileDosboxRuns", SIGTERM, false, {Moment::dosbox_running}},
    {"HangupWhileDosboxRuns", SIGHUP, false, {Moment::dosbox_running}},
};

// The demo game's report is its own file, not one of the run's.
const std::vector<std::string> kGamesOwn = {"result.txt"};

class EndedInsideTheGame : public ::testing::TestWithParam<DosboxCase> {};

TEST_P(EndedInsideTheGame, LeavesTheFilesSwappedForTheNextRun) {
  const DosboxCase& c = GetParam();
  if (!e2e::demo_game_dir()) GTEST_SKIP() << "no demo game directory has been built";
  if (const std::string& why = test_support::why_dosbox_cannot_run(); !why.empty())
    GTEST_SKIP() << "DOSBox cannot start here: " << why;
  CampaignRoad road({.interpreter = Interpreter::shell, .game = Game::demo});
  ASSERT_TRUE(road.reach(c.point));
  road.send(c.signal, c.whole_group);
  const std::optional<int> code = road.wait_end();
  ASSERT_TRUE(code.has_value()) << "still running:\n" << road.session().describe();
  EXPECT_EQ(*code, 128 + c.signal);
  if (c.signal != SIGKILL) {
    EXPECT_TRUE(terminal_as_found(road.session()));
  }

  const GameFiles left = road.now();
  EXPECT_TRUE(keeps_the_players_files(road.before(), left));
  const GameFiles swapped = files_left(road.before(), Reached::scores_protected, kCount);
  EXPECT_EQ(e2e::find_file(left, "user.bak")->content,
            e2e::find_file(swapped, "user.bak")->content);
  EXPECT_EQ(e2e::find_file(left, "user.tmp"), nullptr);
  for (const char* score : {"score1.dat", "score2.dat"}) {
    const GameFile* file = e2e::find_file(left, score);
    ASSERT_NE(file, nullptr) << score;
    if (c.signal == SIGKILL) {
      EXPECT_TRUE(file->read_only) << score << " is not protected";
    } else {
      EXPECT_EQ(file->read_only, e2e::find_file(road.before(), score)->read_only)
          << score << " is not as it was";
    }
    EXPECT_EQ(file->content, e2e::find_file(road.before(), score)->content) << score;
  }
  EXPECT_TRUE(advice_after_a_power_cut_restores(road, kGamesOwn));
  EXPECT_TRUE(next_run_behaves(road, left, NextRun::backup_there));
}

INSTANTIATE_TEST_SUITE_P(Dosbox, EndedInsideTheGame, ::testing::ValuesIn(kDosboxCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace vballs::faults
