/*
 * Checks the steps that come before DOSBox is started: finding the program on a search path,
 * telling whether it will draw into the terminal, and building its argument list. The inputs are
 * passed in as values, so the tests neither read the real environment nor need DOSBox installed.
 */
#include "shell/dosbox_runner.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "tests/shell/shell_test_support.h"

namespace vballs::shell {
namespace {

using testing::ScratchDir;
using testing::write_file;

TEST(DosboxRunnerTest, DosboxIsLookedForInAbsolutePathEntriesOnly) {
  ScratchDir dir;
  std::filesystem::create_directory(dir / "first");
  std::filesystem::create_directory(dir / "second");
  write_file(dir / "second/dosbox", "#!/bin/sh\n", 0755);
  write_file(dir / "first/dosbox", "not a program", 0644);  // no run bit: passed over
  // The file in first comes earlier but can't be run, so the search goes on to second.
  EXPECT_EQ(find_on_path("dosbox", dir / "first:" + dir / "second"), dir / "second/dosbox");
  EXPECT_EQ(find_on_path("dosbox", dir / "second/"), dir / "second/dosbox");
  EXPECT_EQ(find_on_path("dosbox", dir / "first"), std::nullopt);
  EXPECT_EQ(find_on_path("dosbox", ""), std::nullopt);
  // Relative entries are skipped, so the current directory never supplies the program.
  EXPECT_EQ(find_on_path("dosbox", "second:.:"), std::nullopt);
}

// A video driver that is set decides alone: caca wins even with a display, dummy loses even
// without one. Only an empty one leaves it to the two display variables.
TEST(DosboxRunnerTest, DosboxDrawsIntoTheTerminalOnlyWithoutADisplay) {
  const struct {
    DisplayEnvironment environment;
    bool in_terminal;
  } cases[] = {
      {{"", "", ""}, true},            // no display: SDL takes libcaca
      {{"caca", ":0", ""}, true},      // asked for
      {{"", ":0", ""}, false},         // an X window
      {{"", "", "wayland-0"}, false},  // a Wayland window
      {{"dummy", "", ""}, false},      // nowhere, as in the tests
      {{"x11", "", ""}, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(dosbox_draws_in_terminal(c.environment), c.in_terminal)
        << c.environment.sdl_video_driver << "|" << c.environment.display << "|"
        << c.environment.wayland_display;
  }
}

TEST(DosboxRunnerTest, ACommandTailEndsAtItsLineEnd) {
  const Program program{".", "vortano.exe", "VORTANO.EXE", ProgramKind::dos_executable};
  // The tail is cut at the carriage return, so the MOUNT after it never reaches DOSBox as a
  // command.
  const auto command = dosbox_command("/usr/bin/dosbox", program, " /fast\rMOUNT E /\n");
  ASSERT_TRUE(command);
  EXPECT_EQ(*command, (std::vector<std::string>{"/usr/bin/dosbox", "-userconf", "-noautoexec", "-c",
                                                "MOUNT C .", "-c", "C:", "-c",
                                                "C:\\VORTANO.EXE /fast", "-c", "EXIT"}));
}

}  // namespace
}  // namespace vballs::shell
