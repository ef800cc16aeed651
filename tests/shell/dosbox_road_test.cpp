// The demo game in a real DOSBox, headless, through the whole road of
// command lines: the game must see the rewritten NUMBALLS line and must not
// be able to write the score files, and afterwards every file is back.
//
// Run as an ordinary user (nobody, when the tests run as root), where the
// missing write bits are what protects the files, and as root, where the
// immutable flag does. Skipped only when DOSBox cannot start at all.

#include <gtest/gtest.h>
#include <unistd.h>

#include "shell/dos_name.h"
#include "shell/dosbox_runner.h"
#include "tests/shell/shell_test_support.h"
#include "tests/support/dosbox_headless.h"

namespace vballs::shell::testing {
namespace {

constexpr const char* kBallCount = "42";

std::vector<std::string> headless(const std::string& home) {
  return {"HOME=" + home, "SDL_VIDEODRIVER=dummy", "SDL_AUDIODRIVER=dummy"};
}

struct Player {
  const char* what;
  bool as_root;
  bool upper_case;
};

void PrintTo(const Player& player, std::ostream* out) { *out << player.what; }

class DosboxRoadTest : public ::testing::TestWithParam<Player> {};

TEST_P(DosboxRoadTest, TheGameSeesTheNewCountAndCannotWriteItsScores) {
  const Player player = GetParam();
  const bool root = ::geteuid() == 0;
  if (player.as_root && !root) GTEST_SKIP() << "the tests do not run as root";
  if (const std::string& why = test_support::why_dosbox_cannot_run(); !why.empty())
    GTEST_SKIP() << why;

  ScratchDir game;
  ScratchDir home;
  if (player.as_root && !immutable_flag_works(game.path()))
    GTEST_SKIP() << "the file system of " << game.path()
                 << " has no immutable flag: for root the score files stay writable";
  copy_demo_game(game.path(), player.upper_case);
  auto name = [&](const std::string& lower) {
    return player.upper_case ? dos_upper(lower) : lower;
  };
  const FileSet original = files_in(game.path());
  std::map<std::string, mode_t> modes;
  for (const auto& [file, unused] : original) modes[file] = mode_of(game / file);
  const std::string settings = original.at(name("user.txt"));
  write_file(game / name("user.tmp"), rewritten_settings(settings, kBallCount));

  RunOptions options;
  options.settings = headless(home.path());
  if (root && !player.as_root) {
    give_to(game.path(), kNobody);
    give_to(home.path(), kNobody);
    options.user = kNobody;
  }
  for (const char* line : kRoad) {
    SCOPED_TRACE(line);
    const ShellRun run = run_shell(game.path(), line, options);
    EXPECT_EQ(run.output, "");
    EXPECT_EQ(run.status, 0);
  }

  // DOSBox names the files it creates in upper case.
  ASSERT_TRUE(exists(game / "RESULT.TXT")) << "the demo game did not run";
  const std::string result = read_file(game / "RESULT.TXT");
  EXPECT_NE(result.find("NUMBALLS line read: NUMBALLS = 42\r\n"), std::string::npos) << result;
  EXPECT_NE(result.find("SCORE1.DAT: write refused (DOS error 5)\r\n"), std::string::npos)
      << result;
  EXPECT_NE(result.find("SCORE2.DAT: write refused (DOS error 5)\r\n"), std::string::npos)
      << result;
  EXPECT_NE(result.find("Refused writes: 2\r\n"), std::string::npos) << result;

  FileSet after = files_in(game.path());
  after.erase("RESULT.TXT");
  std::vector<std::string> names_after;
  std::vector<std::string> names_before;
  for (const auto& [file, unused] : after) names_after.push_back(file);
  for (const auto& [file, unused] : original) names_before.push_back(file);
  EXPECT_EQ(names_after, names_before);
  for (const auto& [file, content] : original)
    EXPECT_TRUE(after[file] == content) << file << " is not as it was";
  for (const auto& [file, mode] : modes) EXPECT_EQ(mode_of(game / file), mode) << file;
}

INSTANTIATE_TEST_SUITE_P(Players, DosboxRoadTest,
                         ::testing::Values(Player{"OrdinaryUser", false, false},
                                           Player{"OrdinaryUserUpperCaseNames", false, true},
                                           Player{"Root", true, false},
                                           Player{"RootUpperCaseNames", true, true}),
                         [](const ::testing::TestParamInfo<Player>& info) {
                           return info.param.what;
                         });

}  // namespace
}  // namespace vballs::shell::testing
