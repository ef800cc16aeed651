// The command word picks the command; the interpreter's own command line.

#include <gtest/gtest.h>

#include "tests/shell/shell_test_support.h"

namespace vballs::shell::testing {
namespace {

// Known commands are typed without their parameters, so each answers with a complaint of its own
// and touches no file; that tells them from words the table doesn't know.
TEST(CommandTableTest, UnknownCommandsAreBadCommands) {
  ScratchDir dir;
  const struct {
    const char* line;
    const char* output;
  } cases[] = {
      {"frob user.txt", "Bad command or file name\n"},
      {"vortano.exe", "Bad command or file name\n"},  // programs run through LOADHIGH
      {"renamed a b", "Bad command or file name\n"},
      {"/x", "Bad command or file name\n"},
      {"", ""},  // nothing to do
      {"   ", ""},
      {"REN", "Required parameter missing\n"},  // every spelling of a command is known
      {"Rename", "Required parameter missing\n"},
      {"erase", "Required parameter missing\n"},
      {"Del", "Required parameter missing\n"},
      {"LoadHigh", "Required parameter missing\n"},
      {"lh", "Required parameter missing\n"},
      {"attrib/s", "Invalid switch - /s\n"},
  };
  for (const auto& c : cases) {
    const ShellRun run = run_shell(dir.path(), c.line);
    EXPECT_EQ(run.output, c.output) << c.line;
    // A command that fails still ends the interpreter with status 0; the error is only in the
    // output.
    EXPECT_EQ(run.status, 0) << c.line;
  }
}

TEST(CommandTableTest, EverythingAfterSlashCIsTheCommandLine) {
  ScratchDir dir;
  write_file(dir / "user.txt", "A");
  // The command may be glued to /c or follow as its own argument, and the switch's letter case
  // doesn't matter. The arguments after it are joined to one line again.
  EXPECT_EQ(run_shell_with(dir.path(), {"/cren", "user.txt", "user.bak"}).status, 0);
  EXPECT_TRUE(exists(dir / "user.bak"));
  EXPECT_EQ(run_shell_with(dir.path(), {"/C", "ren", "user.bak", "user.txt"}).status, 0);
  EXPECT_TRUE(exists(dir / "user.txt"));
}

TEST(CommandTableTest, WithoutSlashCNothingIsDone) {
  ScratchDir dir;
  write_file(dir / "user.txt", "A");
  // Status 2 marks a wrong call of the interpreter itself, unlike the 0 of a failed command. The
  // second call would rename the file if it were taken as a command.
  EXPECT_EQ(run_shell_with(dir.path(), {}).status, 2);
  EXPECT_EQ(run_shell_with(dir.path(), {"ren", "user.txt", "user.bak"}).status, 2);
  EXPECT_TRUE(exists(dir / "user.txt"));
}

}  // namespace
}  // namespace vballs::shell::testing
