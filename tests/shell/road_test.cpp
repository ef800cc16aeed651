// The ten command lines of a run of vballs through the real vballs-shell,
// step by step, in a game directory with lower-case names and in one with
// upper-case names (as copied from DOS media): every name keeps its case.
// The game here is a native stand-in that notes what it found; the demo
// game in a real DOSBox takes the same road in dosbox_road_test.cpp.

#include <gtest/gtest.h>

#include "shell/dos_name.h"
#include "tests/shell/shell_test_support.h"

namespace vballs::shell::testing {
namespace {

class RoadTest : public ::testing::TestWithParam<bool> {
 protected:
  bool upper_case() const { return GetParam(); }
  std::string name(const std::string& lower) const {
    return upper_case() ? dos_upper(lower) : lower;
  }
  // The game's files with these lower-case names and contents.
  FileSet files(std::initializer_list<std::pair<const char*, const char*>> lower) const {
    FileSet set;
    for (const auto& [file, content] : lower) set[name(file)] = content;
    return set;
  }
  std::string game() const {
    return "#!/bin/sh\n{ grep '^NUMBALLS' " + name("user.txt") + "; ls; } > RESULT.TXT\n" +
           "printf 'left by the game\\r\\n' > " + name("param.dat") + "\n";
  }
};

TEST_P(RoadTest, EveryStepDoesItsPartAndEveryFileComesBack) {
  ScratchDir dir;
  const std::string game = this->game();
  const FileSet game_files = files({{"user.txt", "old settings\r\nNUMBALLS = 3\r\n"},
                                    {"param.dat", "parameters\r\n"},
                                    {"score1.dat", "high scores A\r\n"},
                                    {"score2.dat", "high scores B\r\n"}});
  write_files(dir.path(), game_files);
  write_file(dir / name("vortano.exe"), game, 0755);
  write_file(dir / name("user.tmp"), "new settings\r\nNUMBALLS = 42\r\n\r\n\r\n");

  const char* game_text = game.c_str();
  const FileSet after_each[] = {
      // rename user.txt user.bak
      files({{"user.bak", "old settings\r\nNUMBALLS = 3\r\n"},
             {"user.tmp", "new settings\r\nNUMBALLS = 42\r\n\r\n\r\n"},
             {"param.dat", "parameters\r\n"}}),
      // rename user.tmp user.txt
      files({{"user.bak", "old settings\r\nNUMBALLS = 3\r\n"},
             {"user.txt", "new settings\r\nNUMBALLS = 42\r\n\r\n\r\n"},
             {"param.dat", "parameters\r\n"}}),
      // rename param.dat param.bak
      files({{"user.bak", "old settings\r\nNUMBALLS = 3\r\n"},
             {"user.txt", "new settings\r\nNUMBALLS = 42\r\n\r\n\r\n"},
             {"param.bak", "parameters\r\n"}}),
      // attrib +r score*.dat: the same files
      files({{"user.bak", "old settings\r\nNUMBALLS = 3\r\n"},
             {"user.txt", "new settings\r\nNUMBALLS = 42\r\n\r\n\r\n"},
             {"param.bak", "parameters\r\n"}}),
      // loadhigh vortano.exe: the game leaves a param.dat of its own
      files({{"user.bak", "old settings\r\nNUMBALLS = 3\r\n"},
             {"user.txt", "new settings\r\nNUMBALLS = 42\r\n\r\n\r\n"},
             {"param.bak", "parameters\r\n"},
             {"param.dat", "left by the game\r\n"}}),
      // attrib -r score*.dat
      files({{"user.bak", "old settings\r\nNUMBALLS = 3\r\n"},
             {"user.txt", "new settings\r\nNUMBALLS = 42\r\n\r\n\r\n"},
             {"param.bak", "parameters\r\n"},
             {"param.dat", "left by the game\r\n"}}),
      // erase user.txt
      files({{"user.bak", "old settings\r\nNUMBALLS = 3\r\n"},
             {"param.bak", "parameters\r\n"},
             {"param.dat", "left by the game\r\n"}}),
      // rename user.bak user.txt
      files({{"user.txt", "old settings\r\nNUMBALLS = 3\r\n"},
             {"param.bak", "parameters\r\n"},
             {"param.dat", "left by the game\r\n"}}),
      // erase param.dat
      files({{"user.txt", "old settings\r\nNUMBALLS = 3\r\n"}, {"param.bak", "parameters\r\n"}}),
      // rename param.bak param.dat
      files({{"user.txt", "old settings\r\nNUMBALLS = 3\r\n"}, {"param.dat", "parameters\r\n"}}),
  };

  for (std::size_t step = 0; step < kRoad.size(); ++step) {
    SCOPED_TRACE(kRoad[step]);
    const ShellRun run = run_shell(dir.path(), kRoad[step]);
    EXPECT_EQ(run.output, "");
    EXPECT_EQ(run.status, 0);

    FileSet expected = after_each[step];
    expected[name("score1.dat")] = "high scores A\r\n";
    expected[name("score2.dat")] = "high scores B\r\n";
    expected[name("vortano.exe")] = game_text;
    FileSet actual = files_in(dir.path());
    actual.erase("RESULT.TXT");
    EXPECT_EQ(actual, expected);

    const bool protected_now = step >= 3 && step < 5;
    for (const char* score : {"score1.dat", "score2.dat"})
      EXPECT_EQ(mode_of(dir / name(score)), protected_now ? 0444u : 0644u) << score;
  }

  // What the game saw: the rewritten settings, under the name it expects.
  const std::string seen = read_file(dir / "RESULT.TXT");
  EXPECT_TRUE(seen.starts_with("NUMBALLS = 42\r\n")) << seen;
  EXPECT_NE(seen.find(name("user.bak") + "\n"), std::string::npos) << seen;
  EXPECT_NE(seen.find(name("param.bak") + "\n"), std::string::npos) << seen;

  FileSet final_files = files_in(dir.path());
  final_files.erase("RESULT.TXT");
  FileSet original = game_files;
  original[name("vortano.exe")] = game;
  EXPECT_EQ(final_files, original);
}

INSTANTIATE_TEST_SUITE_P(LetterCases, RoadTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                           return info.param ? "UpperCaseNames" : "LowerCaseNames";
                         });

}  // namespace
}  // namespace vballs::shell::testing
