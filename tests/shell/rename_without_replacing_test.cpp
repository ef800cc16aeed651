/*
 * Checks renaming that never overwrites, on real files in scratch directories. The parameterized
 * tests put two functions of one signature through the same cases, so that a caller sees the same
 * outcome and the same files whichever one did the work. The last test covers the repair of a
 * rename that stopped with both names on one file, and the cases where that repair must not remove
 * anything.
 */
#include "shell/rename_without_replacing.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include "tests/shell/shell_test_support.h"

namespace vballs::shell {
namespace {

using testing::exists;
using testing::read_file;
using testing::ScratchDir;
using testing::write_file;

// Both ways, the one renameat2 takes and the fallback for file systems
// without RENAME_NOREPLACE, must behave alike.
using Rename = RenameOutcome (*)(const std::string&, const std::string&);

// The parameter is the function under test, called as GetParam()(from, to).
class RenameWithoutReplacingTest : public ::testing::TestWithParam<Rename> {};

TEST_P(RenameWithoutReplacingTest, RenamesToAFreeName) {
  ScratchDir dir;
  write_file(dir / "a", "A");
  EXPECT_EQ(GetParam()(dir / "a", dir / "b"), RenameOutcome::renamed);
  EXPECT_FALSE(exists(dir / "a"));
  EXPECT_EQ(read_file(dir / "b"), "A");
}

TEST_P(RenameWithoutReplacingTest, RefusesAnExistingTargetAndChangesNothing) {
  ScratchDir dir;
  write_file(dir / "a", "A");
  write_file(dir / "b", "B");
  // The outcome alone is not enough: both contents are read back to show that neither file was
  // replaced or removed.
  EXPECT_EQ(GetParam()(dir / "a", dir / "b"), RenameOutcome::target_exists);
  EXPECT_EQ(read_file(dir / "a"), "A");
  EXPECT_EQ(read_file(dir / "b"), "B");
}

TEST_P(RenameWithoutReplacingTest, ReportsAMissingSource) {
  ScratchDir dir;
  EXPECT_EQ(GetParam()(dir / "a", dir / "b"), RenameOutcome::source_missing);
  EXPECT_FALSE(exists(dir / "b"));
}

INSTANTIATE_TEST_SUITE_P(BothWays, RenameWithoutReplacingTest,
                         ::testing::Values(&rename_without_replacing, &link_then_unlink),
                         [](const auto& info) {
                           // These names become part of the test names, so they may hold only
                           // letters and digits.
                           return std::string(info.param == &link_then_unlink ? "LinkThenUnlink"
                                                                              : "Renameat2");
                         });

// What a kill between the fallback's link and its unlink leaves, finished;
// anything else left alone.
TEST(FinishHalfwayRename, RemovesTheOldNameOfOneFileAndNothingElse) {
  ScratchDir dir;
  write_file(dir / "a", "A");
  ASSERT_EQ(::link((dir / "a").c_str(), (dir / "b").c_str()), 0);
  EXPECT_EQ(finish_halfway_rename(dir / "a", dir / "b"), RenameOutcome::renamed);
  EXPECT_FALSE(exists(dir / "a"));
  EXPECT_EQ(read_file(dir / "b"), "A");

  write_file(dir / "c", "A");
  // c holds the same byte as b but is a file of its own, so removing it would lose data.
  EXPECT_EQ(finish_halfway_rename(dir / "c", dir / "b"), RenameOutcome::target_exists);
  EXPECT_EQ(read_file(dir / "c"), "A");
  // A missing source is reported as such even though the target exists.
  EXPECT_EQ(finish_halfway_rename(dir / "gone", dir / "b"), RenameOutcome::source_missing);
  // One name given twice is no second name.
  EXPECT_EQ(finish_halfway_rename(dir / "c", dir / "c"), RenameOutcome::target_exists);
  // Treating c as its own second name would have unlinked the only one it has.
  EXPECT_EQ(read_file(dir / "c"), "A");
}

}  // namespace
}  // namespace vballs::shell
