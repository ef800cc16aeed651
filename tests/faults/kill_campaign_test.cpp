// SIGKILL to the whole job (the launcher, the interpreter, the game), as a
// power cut stops everything at once, at moments spread over the run: at
// the prompts, inside the settings' rewrite, between every two of the ten
// commands and inside each of them (the paced stand-in holds every command
// before it runs and after), during the sound show, at the key gate and
// while the game runs. After each: the files are those of the last step
// done, the player's settings and parameters are kept, the README's advice
// puts everything back, and the next ordinary run behaves as the rewrite
// and the restore say it must in that state.

#include <gtest/gtest.h>
#include <signal.h>

#include <string>
#include <vector>

#include "tests/faults/after_the_end.h"

namespace vballs::faults {
namespace {

struct KillCase {
  std::string name;
  Point point;
  Reached left;
  // For a point inside the rewrite: the call the shim holds, and how much
  // of the rewritten file is then on the disk.
  std::string held_call = {};
  std::string held_name = {};
  int nth = 0;
  std::size_t bytes_written = 0;
};

void PrintTo(const KillCase& c, std::ostream* os) { *os << c.name; }

std::vector<KillCase> kill_cases() {
  std::vector<KillCase> cases = {
      {"AtThePrompt", {Moment::prompt}, Reached::as_found},
      {"AtTheRefusal", {Moment::refusal}, Reached::as_found},
      // user.tmp created, nothing written to it yet: its first write held.
      {"UserTmpCreated", {Moment::held_call}, Reached::copying, "pwrite", "user.tmp", 1, 0},
      // One 512-byte block of the copy on the disk, the second held.
      {"HalfwayThroughTheCopy",
       {Moment::held_call},
       Reached::copying,
       "pwrite",
       "user.tmp",
       2,
       512},
      // Every byte written, the sync at its close held.
      {"CopyWrittenNotSynced", {Moment::held_call}, Reached::copied, "fsync", "user.tmp", 1},
  };
  for (int command = 1; command <= 10; ++command) {
    const std::string number = std::to_string(command);
    cases.push_back(
        {"BeforeCommand" + number, {Moment::before_command, command}, after_commands(command - 1)});
    cases.push_back(
        {"AfterCommand" + number, {Moment::after_command, command}, after_commands(command)});
    if (command == 3) {
      cases.push_back({"DuringTheSoundShow", {Moment::show}, Reached::swapped});
      cases.push_back({"AtTheKeyGate", {Moment::gate}, Reached::swapped});
    }
    if (command == 5) cases.push_back({"WhileTheGamePlays", {Moment::game}, Reached::played});
  }
  return cases;
}

class KilledJob : public ::testing::TestWithParam<KillCase> {};

TEST_P(KilledJob, LeavesTheLastStepsFilesThatTheNextRunMeets) {
  const KillCase& c = GetParam();
  CampaignRoad road({.game_holds = c.point.moment == Moment::game});
  if (!c.held_call.empty()) road.faults().hold(c.held_call, c.held_name, c.nth);
  ASSERT_TRUE(road.reach(c.point));
  road.send(SIGKILL, true);
  const std::optional<int> code = road.wait_end();
  ASSERT_TRUE(code.has_value()) << "the job did not end:\n" << road.session().describe();
  EXPECT_EQ(*code, 128 + SIGKILL);

  const GameFiles left = road.now();
  const std::string rewrite =
      e2e::rewritten_settings(e2e::find_file(road.before(), "user.txt")->content, kCount);
  EXPECT_TRUE(same_files(
      files_left(road.before(), c.left, kCount, rewrite.substr(0, c.bytes_written)), left));
  EXPECT_TRUE(keeps_the_players_files(road.before(), left));
  EXPECT_TRUE(advice_after_a_power_cut_restores(road));
  EXPECT_TRUE(next_run_behaves(road, left, next_run_after(c.left)));
}

INSTANTIATE_TEST_SUITE_P(Sigkill, KilledJob, ::testing::ValuesIn(kill_cases()),
                         [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace vballs::faults
