// A rename killed halfway. Where the file system has no RENAME_NOREPLACE,
// vballs-shell renames by a link to the new name and the removal of the
// old one (the shim forces that way here); a kill between the two leaves
// both names on one file. A game run on them would write the player's
// settings or parameters through the name it is given, and the restore
// would bring back what the game wrote. Every such moment leaves a backup
// name (user.bak or param.bak) there: the next run ends with "File
// already exists" before it touches a file, and the README's advice, whose
// RENAME of the same two names finishes the half-done rename, brings every
// file back.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "tests/faults/after_the_end.h"

namespace vballs::faults {
namespace {

struct HalfRenameCase {
  const char* name;
  const char* from;
  const char* to;
  int command;  // of the ten
  NextRun next;
};

void PrintTo(const HalfRenameCase& c, std::ostream* os) { *os << c.name; }

const HalfRenameCase kHalfRenames[] = {
    {"SavingTheSettings", "user.txt", "user.bak", 1, NextRun::backup_there},
    {"InstallingTheRewrite", "user.tmp", "user.txt", 2, NextRun::backup_there},
    {"SavingTheParameters", "param.dat", "param.bak", 3, NextRun::backup_there},
    {"RestoringTheSettings", "user.bak", "user.txt", 8, NextRun::backup_there},
    {"RestoringTheParameters", "param.bak", "param.dat", 10, NextRun::backup_there},
};

bool same_file(const std::string& a, const std::string& b) {
  struct stat first {};
  struct stat second {};
  return ::lstat(a.c_str(), &first) == 0 && ::lstat(b.c_str(), &second) == 0 &&
         first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}

class KilledHalfwayThroughARename : public ::testing::TestWithParam<HalfRenameCase> {};

TEST_P(KilledHalfwayThroughARename, TheNextRunTouchesNothingAndTheAdviceBringsEveryFileBack) {
  const HalfRenameCase& c = GetParam();
  CampaignRoad road({.interpreter = Interpreter::shell, .held_call_after_gate = c.command > 3});
  road.faults().without_renameat2().hold("unlink", c.from, 1);
  ASSERT_TRUE(road.reach({Moment::held_call}));
  road.send(SIGKILL, true);
  ASSERT_TRUE(road.wait_end().has_value()) << road.session().describe();

  const GameFiles left = road.now();
  const GameFile* from = e2e::find_file(left, c.from);
  const GameFile* to = e2e::find_file(left, c.to);
  ASSERT_TRUE(from != nullptr && to != nullptr) << "not halfway";
  EXPECT_TRUE(same_file(road.work() + "/" + c.from, road.work() + "/" + c.to));
  const GameFiles want = files_left(road.before(), after_commands(c.command - 1), kCount);
  EXPECT_EQ(from->content, e2e::find_file(want, c.from)->content);
  EXPECT_TRUE(keeps_the_players_files(road.before(), left));
  EXPECT_TRUE(advice_after_a_power_cut_restores(road));
  EXPECT_TRUE(next_run_behaves(road, left, c.next));
}

INSTANTIATE_TEST_SUITE_P(LinkThenUnlink, KilledHalfwayThroughARename,
                         ::testing::ValuesIn(kHalfRenames),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace vballs::faults
