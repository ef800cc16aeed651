// RENAME through the real vballs-shell on real directories.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "tests/shell/shell_test_support.h"

namespace vballs::shell::testing {
namespace {

constexpr const char* kDuplicate = "Duplicate file name or file not found\n";

struct RenameCase {
  const char* what;
  FileSet before;
  const char* command;
  const char* output;
  FileSet after;
};

TEST(RenameCommandTest, RenamesAsDosDoesAndNeverOverwrites) {
  const RenameCase cases[] = {
      {"plain", {{"user.txt", "A"}}, "rename user.txt user.bak", "", {{"user.bak", "A"}}},
      {"upper-case source keeps its case",
       {{"USER.TXT", "A"}},
       "rename user.txt user.bak",
       "",
       {{"USER.BAK", "A"}}},
      {"and comes back", {{"USER.BAK", "A"}}, "ren user.bak user.txt", "", {{"USER.TXT", "A"}}},
      {"lower-case source typed in upper case",
       {{"user.tmp", "N"}},
       "REN USER.TMP USER.TXT",
       "",
       {{"user.txt", "N"}}},
      {"target present: nothing changes",
       {{"user.txt", "A"}, {"user.bak", "B"}},
       "rename user.txt user.bak",
       kDuplicate,
       {{"user.txt", "A"}, {"user.bak", "B"}}},
      {"target present in another letter case",
       {{"user.txt", "A"}, {"USER.BAK", "B"}},
       "rename user.txt user.bak",
       kDuplicate,
       {{"user.txt", "A"}, {"USER.BAK", "B"}}},
      {"source missing",
       {{"param.bak", "P"}},
       "rename param.dat param.bak",
       kDuplicate,
       {{"param.bak", "P"}}},
      {"to its own name",
       {{"user.txt", "A"}},
       "ren user.txt USER.TXT",
       kDuplicate,
       {{"user.txt", "A"}}},
      {"wildcards on both sides",
       {{"score1.dat", "1"}, {"score2.dat", "2"}, {"param.dat", "P"}},
       "ren score*.dat *.bak",
       "",
       {{"score1.bak", "1"}, {"score2.bak", "2"}, {"param.dat", "P"}}},
      {"one of several targets present",
       {{"score1.dat", "1"}, {"score2.dat", "2"}, {"score2.bak", "B"}},
       "ren score?.dat *.bak",
       kDuplicate,
       {{"score1.bak", "1"}, {"score2.dat", "2"}, {"score2.bak", "B"}}},
      {"names that are not 8.3 are not matched",
       {{"user.txt.orig", "O"}, {"verylongname.txt", "L"}},
       "ren *.txt *.bak",
       kDuplicate,
       {{"user.txt.orig", "O"}, {"verylongname.txt", "L"}}},
      // A name held in two letter cases is refused, touching neither file;
      // the other files of a wildcard are renamed.
      {"the source held twice",
       {{"user.txt", "A"}, {"USER.TXT", "B"}},
       "rename user.txt user.bak",
       kDuplicate,
       {{"user.txt", "A"}, {"USER.TXT", "B"}}},
      {"typed in the other case",
       {{"user.txt", "A"}, {"USER.TXT", "B"}},
       "REN USER.TXT USER.BAK",
       kDuplicate,
       {{"user.txt", "A"}, {"USER.TXT", "B"}}},
      {"the target held twice",
       {{"user.tmp", "N"}, {"user.txt", "A"}, {"USER.TXT", "B"}},
       "rename user.tmp user.txt",
       kDuplicate,
       {{"user.tmp", "N"}, {"user.txt", "A"}, {"USER.TXT", "B"}}},
      {"a wildcard: the others are renamed",
       {{"user.txt", "A"}, {"USER.TXT", "B"}, {"notes.txt", "C"}},
       "ren *.txt *.bak",
       kDuplicate,
       {{"user.txt", "A"}, {"USER.TXT", "B"}, {"notes.bak", "C"}}},
      {"commas separate", {{"user.txt", "A"}}, "ren user.txt,user.bak", "", {{"user.bak", "A"}}},
      {"one name",
       {{"user.txt", "A"}},
       "rename user.txt",
       "Required parameter missing\n",
       {{"user.txt", "A"}}},
      {"three names",
       {{"user.txt", "A"}},
       "rename user.txt a b",
       "Too many parameters - b\n",
       {{"user.txt", "A"}}},
      {"a directory in the target",
       {{"user.txt", "A"}},
       "rename user.txt sub\\user.bak",
       "Invalid parameter - sub\\user.bak\n",
       {{"user.txt", "A"}}},
      {"a switch",
       {{"user.txt", "A"}},
       "rename /p user.txt user.bak",
       "Invalid switch - /p\n",
       {{"user.txt", "A"}}},
  };
  for (const RenameCase& c : cases) {
    SCOPED_TRACE(c.what);
    ScratchDir dir;
    write_files(dir.path(), c.before);
    const ShellRun run = run_shell(dir.path(), c.command);
    EXPECT_EQ(run.output, c.output);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(files_in(dir.path()), c.after);
  }
}

// A file beside a directory of its DOS name in another letter case: a
// name that two entries share, of whatever kind, is refused.
TEST(RenameCommandTest, AFileWithADirectoryOfItsNameInAnotherCaseIsNotRenamed) {
  ScratchDir dir;
  write_file(dir / "user.txt", "A");
  ::mkdir((dir / "USER.TXT").c_str(), 0755);
  EXPECT_EQ(run_shell(dir.path(), "ren user.txt user.bak").output, kDuplicate);
  EXPECT_EQ(read_file(dir / "user.txt"), "A");
  EXPECT_FALSE(exists(dir / "user.bak"));
}

TEST(RenameCommandTest, ReadOnlyFilesMayBeRenamedAndStayReadOnly) {
  ScratchDir dir;
  write_file(dir / "score1.dat", "1", 0444);
  EXPECT_EQ(run_shell(dir.path(), "ren score1.dat score1.bak").output, "");
  EXPECT_EQ(mode_of(dir / "score1.bak"), 0444u);
  EXPECT_FALSE(exists(dir / "score1.dat"));
}

TEST(RenameCommandTest, FindsTheSourceThroughDirectoriesCaseInsensitively) {
  ScratchDir dir;
  ::mkdir((dir / "GAME").c_str(), 0755);
  write_file(dir / "GAME/USER.TXT", "A");
  EXPECT_EQ(run_shell(dir.path(), "ren game\\user.txt user.bak").output, "");
  EXPECT_EQ(read_file(dir / "GAME/USER.BAK"), "A");
  EXPECT_EQ(run_shell(dir.path(), "ren nowhere\\user.bak user.txt").output, kDuplicate);
}

TEST(RenameCommandTest, ADirectoryOfTheTargetsNameBlocksTheRename) {
  ScratchDir dir;
  write_file(dir / "user.txt", "A");
  ::mkdir((dir / "USER.BAK").c_str(), 0755);
  EXPECT_EQ(run_shell(dir.path(), "ren user.txt user.bak").output, kDuplicate);
  EXPECT_EQ(read_file(dir / "user.txt"), "A");
}

// A rename by link and unlink that a kill stopped halfway leaves both names
// on one file: the next RENAME of the two finishes it, whichever way it
// goes. Two files that merely hold the same bytes are two files.
TEST(RenameCommandTest, ATargetThatIsTheSourceUnderASecondNameFinishesAHalfwayRename) {
  const struct {
    const char* what;
    const char* command;
    FileSet after;
  } cases[] = {
      {"the way it was going", "rename user.txt user.bak", {{"user.bak", "A"}}},
      {"the other way", "rename user.bak user.txt", {{"user.txt", "A"}}},
      {"typed in another letter case", "REN USER.TXT USER.BAK", {{"user.bak", "A"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ScratchDir dir;
    write_file(dir / "user.txt", "A");
    ASSERT_EQ(::link((dir / "user.txt").c_str(), (dir / "user.bak").c_str()), 0);
    EXPECT_EQ(run_shell(dir.path(), c.command).output, "");
    EXPECT_EQ(files_in(dir.path()), c.after);
  }
  ScratchDir dir;
  write_files(dir.path(), {{"user.txt", "A"}, {"user.bak", "A"}});
  EXPECT_EQ(run_shell(dir.path(), "rename user.txt user.bak").output, kDuplicate);
  EXPECT_EQ(files_in(dir.path()), (FileSet{{"user.txt", "A"}, {"user.bak", "A"}}));
}

// DOS has no links: a link is neither renamed nor replaced, and what it
// points to is never touched.
TEST(RenameCommandTest, SymbolicLinksAreNoFilesOfTheDirectory) {
  for (const LinkedGame::Link& c : LinkedGame::kLinks) {
    SCOPED_TRACE(c.kind);
    LinkedGame linked;
    const std::string& dir = linked.game.path();
    EXPECT_EQ(run_shell(dir, std::string("ren ") + c.name + " score5.dat").output, kDuplicate);
    EXPECT_TRUE(is_link(linked.game / c.name));
    EXPECT_FALSE(exists(linked.game / "score5.dat"));
    EXPECT_EQ(run_shell(dir, std::string("ren score1.dat ") + c.name).output, kDuplicate);
    EXPECT_TRUE(is_link(linked.game / c.name));
    EXPECT_EQ(read_file(linked.game / "score1.dat"), "1");
    EXPECT_EQ(read_file(linked.outside_file()), "outside");
  }
  LinkedGame linked;
  EXPECT_EQ(run_shell(linked.game.path(), "ren score?.dat *.bak").output, "");
  EXPECT_EQ(read_file(linked.game / "score1.bak"), "1");
  for (const LinkedGame::Link& link : LinkedGame::kLinks)
    EXPECT_TRUE(is_link(linked.game / link.name));
}

}  // namespace
}  // namespace vballs::shell::testing
