// ERASE through the real vballs-shell on real directories.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "tests/shell/shell_test_support.h"

namespace vballs::shell::testing {
namespace {

constexpr const char* kEraseAllQuestion =
    "All files in directory will be deleted!\nAre you sure (Y/N)?\n";

struct EraseCase {
  const char* what;
  FileSet before;
  const char* command;
  const char* input;
  const char* output;
  FileSet after;
};

TEST(EraseCommandTest, ErasesAsDosDoes) {
  const EraseCase cases[] = {
      {"plain",
       {{"user.txt", "N"}, {"user.bak", "O"}},
       "erase user.txt",
       "",
       "",
       {{"user.bak", "O"}}},
      {"upper-case file, lower-case name", {{"USER.TXT", "N"}}, "erase user.txt", "", "", {}},
      {"DEL is ERASE", {{"param.dat", "G"}}, "DEL PARAM.DAT", "", "", {}},
      {"no match",
       {{"param.bak", "P"}},
       "erase param.dat",
       "",
       "File not found\n",
       {{"param.bak", "P"}}},
      {"wildcards",
       {{"score1.dat", "1"}, {"score2.dat", "2"}, {"user.txt", "U"}},
       "del score*.dat",
       "",
       "",
       {{"user.txt", "U"}}},
      {"names that are not 8.3 are not matched",
       {{"score1.dat.orig", "O"}, {"scoreboard.dat", "B"}},
       "del score*.dat",
       "",
       "File not found\n",
       {{"score1.dat.orig", "O"}, {"scoreboard.dat", "B"}}},
      {"*.* asks, and no keeps everything",
       {{"a.txt", "A"}, {"b", "B"}},
       "del *.*",
       "n\n",
       kEraseAllQuestion,
       {{"a.txt", "A"}, {"b", "B"}}},
      {"*.* with no answer keeps everything",
       {{"a.txt", "A"}},
       "del *.*",
       "",
       kEraseAllQuestion,
       {{"a.txt", "A"}}},
      {"*.* and yes",
       {{"a.txt", "A"}, {"b", "B"}, {"long-name.txt", "L"}},
       "del *.*",
       "y\n",
       kEraseAllQuestion,
       {{"long-name.txt", "L"}}},
      // A name held in two letter cases (param.dat beside PARAM.DAT) is
      // refused, neither removed; the other files of a wildcard are erased.
      {"a name held twice",
       {{"param.dat", "P"}, {"PARAM.DAT", "Q"}},
       "erase param.dat",
       "",
       "Access denied\n",
       {{"param.dat", "P"}, {"PARAM.DAT", "Q"}}},
      {"a wildcard over a name held twice",
       {{"param.dat", "P"}, {"PARAM.DAT", "Q"}, {"score1.dat", "1"}},
       "del *.dat",
       "",
       "Access denied\n",
       {{"param.dat", "P"}, {"PARAM.DAT", "Q"}}},
      {"no name", {{"a.txt", "A"}}, "erase", "", "Required parameter missing\n", {{"a.txt", "A"}}},
      {"two names",
       {{"a.txt", "A"}},
       "erase a.txt b.txt",
       "",
       "Too many parameters - b.txt\n",
       {{"a.txt", "A"}}},
  };
  for (const EraseCase& c : cases) {
    SCOPED_TRACE(c.what);
    ScratchDir dir;
    write_files(dir.path(), c.before);
    RunOptions options;
    options.input = c.input;
    const ShellRun run = run_shell(dir.path(), c.command, options);
    EXPECT_EQ(run.output, c.output);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(files_in(dir.path()), c.after);
  }
}

// unlink() looks at the directory's permissions, not the file's: the
// interpreter has to refuse read-only files itself, for root as well.
TEST(EraseCommandTest, RefusesReadOnlyFilesAndErasesTheOthers) {
  ScratchDir dir;
  write_file(dir / "score1.dat", "1", 0444);
  write_file(dir / "score2.dat", "2", 0644);
  write_file(dir / "score3.dat", "3", 0400);
  const ShellRun run = run_shell(dir.path(), "erase score*.dat");
  EXPECT_EQ(run.output, "Access denied\nAccess denied\n");
  EXPECT_EQ(files_in(dir.path()), (FileSet{{"score1.dat", "1"}, {"score3.dat", "3"}}));
}

TEST(EraseCommandTest, LeavesDirectoriesAlone) {
  ScratchDir dir;
  ::mkdir((dir / "score1.dat").c_str(), 0755);
  EXPECT_EQ(run_shell(dir.path(), "erase score1.dat").output, "File not found\n");
  EXPECT_TRUE(exists(dir / "score1.dat"));
}

// DOS has no links: erase removes neither a link nor what it points to,
// and a writable target outside does not make the link erasable.
TEST(EraseCommandTest, SymbolicLinksAreNoFilesOfTheDirectory) {
  LinkedGame linked;
  const std::string& dir = linked.game.path();
  EXPECT_EQ(run_shell(dir, "erase score*.dat").output, "");
  EXPECT_FALSE(exists(linked.game / "score1.dat"));
  for (const LinkedGame::Link& link : LinkedGame::kLinks) {
    const char* name = link.name;
    SCOPED_TRACE(link.kind);
    EXPECT_TRUE(is_link(linked.game / name));
    EXPECT_EQ(run_shell(dir, std::string("erase ") + name).output, "File not found\n");
    EXPECT_TRUE(is_link(linked.game / name));
  }
  EXPECT_EQ(read_file(linked.outside_file()), "outside");
  EXPECT_TRUE(exists(linked.outside_dir()));
}

}  // namespace
}  // namespace vballs::shell::testing
