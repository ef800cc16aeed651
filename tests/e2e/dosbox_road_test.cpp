// The whole road with nothing standing in: COMSPEC unset, so the launcher
// runs the project's own interpreter, which hands the demo game to DOSBox,
// headless.

#include <gtest/gtest.h>

#include <cctype>
#include <chrono>
#include <filesystem>
#include <string>

#include "tests/e2e/game_files.h"
#include "tests/e2e/game_road.h"
#include "tests/e2e/launcher_checks.h"
#include "tests/e2e/pty_session.h"
#include "tests/support/dosbox_headless.h"
#include "tests/support/scratch_dir.h"

namespace vballs::e2e {
namespace {

namespace fs = std::filesystem;

TEST(DosboxRoad, TheDemoGameRunsWithTheCountAndEveryFileComesBack) {
  std::optional<fs::path> demo = demo_game_dir();
  if (!demo) GTEST_SKIP() << "no demo game directory has been built at " << VBALLS_E2E_DEMO_GAME;
  ASSERT_TRUE(fs::exists(vballs_shell_program())) << vballs_shell_program() << " is not built";
  ScratchDir scratch;
  if (const std::string& why = test_support::why_dosbox_cannot_run(); !why.empty()) {
    GTEST_SKIP() << "DOSBox cannot start here: " << why;
  }

  make_game_dir(scratch.subdir("work"));
  const GameFiles before = read_game_files(scratch.subdir("work"));
  PtySession session({.working_dir = scratch.subdir("work"), .home = scratch.subdir("home")});
  ASSERT_TRUE(session.start()) << session.describe();
  ASSERT_TRUE(session.wait_until(shows_title_and_prompt)) << session.describe();
  session.type("42\r");
  ASSERT_TRUE(session.wait_for_text(kKeyGate)) << session.describe();
  EXPECT_TRUE(shows_key_gate(session.screen(), 14));
  session.type(" ");

  std::optional<int> code = session.wait_exit(std::chrono::seconds(120));
  ASSERT_TRUE(code.has_value()) << "still running:\n" << session.describe();
  EXPECT_EQ(*code, 0) << session.describe();
  EXPECT_EQ(session.screen().find_row("Bad command or file name"), 0) << session.describe();

  GameFiles after = read_game_files(scratch.subdir("work"));
  for (const auto& [name, file] : before) {
    const GameFile* now = find_file(after, name);
    ASSERT_NE(now, nullptr) << name << " is gone\n" << session.describe();
    EXPECT_EQ(now->content, file.content) << name << " was changed";
    EXPECT_EQ(now->read_only, file.read_only) << name;
  }
  for (const char* working : {"user.tmp", "user.bak", "param.bak"}) {
    EXPECT_EQ(find_file(after, working), nullptr) << working << " is left over";
  }
  // The demo game reports what it met in a file of its own: the count, and
  // each score file's write refused.
  const GameFile* result = find_file(after, "result.txt");
  ASSERT_NE(result, nullptr) << "the demo game left no RESULT.TXT\n" << session.describe();
  EXPECT_NE(result->content.find("NUMBALLS = 42"), std::string::npos) << result->content;
  for (const auto& [name, file] : before) {
    if (name.rfind("score", 0) != 0) continue;
    std::string upper = name;
    for (char& ch : upper) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    EXPECT_NE(result->content.find(upper + ": write refused"), std::string::npos)
        << "the game could write " << name << ":\n"
        << result->content;
  }
  EXPECT_TRUE(terminal_given_back(session)) << session.describe();
}

}  // namespace
}  // namespace vballs::e2e
