// What a child is given and what is told of it: the environment made for it
// from this process's, a run to its end or past its time, and the account
// of it for a failure message.

#include "tests/support/child_process.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/support/scoped_environment.h"
#include "tests/support/scratch_dir.h"

namespace vballs::test_support {
namespace {

bool holds(const std::vector<std::string>& entries, const std::string& entry) {
  return std::find(entries.begin(), entries.end(), entry) != entries.end();
}

TEST(ChildEnvironment, LeavesOutWhatItReplacesAndKeepsTheRest) {
  const ScopedEnvironment set({"VBALLS_KEPT=1", "VBALLS_FAMILY_A=2", "VBALLS_FAMILY_B=3",
                               "VBALLS_NAMED=4", "VBALLS_NAMED_LONGER=5"});
  const std::vector<std::string> env =
      environment_with({"VBALLS_NAMED=ours", "VBALLS_NEW=6"}, {"VBALLS_FAMILY_", "VBALLS_NAMED="});
  EXPECT_TRUE(holds(env, "VBALLS_KEPT=1"));
  EXPECT_TRUE(holds(env, "VBALLS_NAMED_LONGER=5"));  // a name is left out, not its prefix
  EXPECT_TRUE(holds(env, "VBALLS_NAMED=ours"));
  EXPECT_TRUE(holds(env, "VBALLS_NEW=6"));
  EXPECT_FALSE(holds(env, "VBALLS_NAMED=4"));
  EXPECT_FALSE(holds(env, "VBALLS_FAMILY_A=2"));
  EXPECT_FALSE(holds(env, "VBALLS_FAMILY_B=3"));
}

TEST(ChildRun, GivesTheStatusAndTellsTheCommandItsExitAndItsOutput) {
  const ScratchDir scratch("vballs-child-run-");
  ChildProcess child;
  const std::optional<int> status =
      child.run({.argv = {"sh", "-c", "echo \"it's said\"; exit 3"}, .log = scratch / "child.log"},
                std::chrono::seconds(30));
  ASSERT_TRUE(status.has_value()) << child.failure();
  EXPECT_EQ(exit_code_of(*status), 3);
  EXPECT_FALSE(exited_cleanly(status));
  const std::string told = child.describe("the shell");
  EXPECT_NE(told.find("the shell: 'sh' '-c' 'echo \"it'\\''s said\"; exit 3'\n"), std::string::npos)
      << told;
  EXPECT_NE(told.find("exit status 3\n"), std::string::npos) << told;
  EXPECT_NE(told.find("its output:\nit's said\n"), std::string::npos) << told;
}

TEST(ChildRun, ACleanExitAndASignalAreToldApart) {
  ChildProcess clean;
  EXPECT_TRUE(exited_cleanly(clean.run({.argv = {"true"}}, std::chrono::seconds(30))));
  ChildProcess killed;
  const std::optional<int> status =
      killed.run({.argv = {"sh", "-c", "kill -KILL $$"}}, std::chrono::seconds(30));
  ASSERT_TRUE(status.has_value()) << killed.failure();
  EXPECT_EQ(exit_code_of(*status), 128 + 9);
  EXPECT_FALSE(exited_cleanly(status));
}

TEST(ChildRun, NoStatusForAProgramThatIsNotThereOrStillRuns) {
  ChildProcess missing;
  EXPECT_FALSE(missing.run({.argv = {"vballs-no-such-program"}}, std::chrono::seconds(30)));
  EXPECT_NE(missing.describe("it").find("not found"), std::string::npos) << missing.describe("it");

  ChildProcess sleeper;
  EXPECT_FALSE(sleeper.run({.argv = {"sleep", "600"}}, std::chrono::milliseconds(0)));
  EXPECT_NE(sleeper.failure().find("still running"), std::string::npos) << sleeper.failure();
  EXPECT_FALSE(sleeper.running());  // ended, not left behind
}

}  // namespace
}  // namespace vballs::test_support
