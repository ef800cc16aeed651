// COMSPEC naming something that is no command interpreter. One that cannot
// be started ends the run at the first rename, line label 100, the new
// settings left as user.tmp (a missing program is whole_road_test's); one
// that starts and does nothing goes unnoticed, as a command's outcome is
// never looked at: the road runs to its end and every file stays as it
// was, but for user.tmp, which holds the new settings.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "tests/e2e/game_road.h"
#include "tests/e2e/launcher_checks.h"
#include "tests/support/scratch_dir.h"
#include "tests/support/test_files.h"

namespace vballs::e2e {
namespace {

// The game's files with user.tmp beside them, holding the new settings.
::testing::AssertionResult new_settings_left_as_user_tmp(const GameRoad& road) {
  GameFiles files = road.now();
  const GameFile* tmp = find_file(files, "user.tmp");
  if (tmp == nullptr) return ::testing::AssertionFailure() << "user.tmp is missing";
  if (tmp->content != rewritten_settings(find_file(road.before(), "user.txt")->content, "42")) {
    return ::testing::AssertionFailure() << "user.tmp holds other bytes than the new settings";
  }
  files.erase("user.tmp");
  return road.restored(files);
}

struct InterpreterCase {
  const char* name;
  // The COMSPEC, made in `dir` where it is a file of the test's own.
  std::string (*make)(const ScratchDir& dir);
  bool starts;
};

void PrintTo(const InterpreterCase& c, std::ostream* os) { *os << c.name; }

std::string script(const ScratchDir& dir, const char* name, const std::string& text, mode_t mode) {
  test_support::write_file(dir / name, "#!/bin/sh\n" + text + "\n", mode);
  return dir / name;
}

const InterpreterCase kInterpreters[] = {
    {"ADirectory", [](const ScratchDir& dir) { return dir.path(); }, false},
    // No execute bit at all, which root is refused too.
    {"NotExecutable", [](const ScratchDir& dir) { return script(dir, "shell", "exit 0", 0644); },
     false},
    {"ExitsAtOnce", [](const ScratchDir&) -> std::string { return "/bin/true"; }, true},
    {"FailsAtOnce", [](const ScratchDir&) -> std::string { return "/bin/false"; }, true},
    {"KilledAtOnce",
     [](const ScratchDir& dir) { return script(dir, "shell", "kill -KILL $$", 0755); }, true},
};

class OddInterpreter : public ::testing::TestWithParam<InterpreterCase> {};

TEST_P(OddInterpreter, LeavesTheNewSettingsAsUserTmp) {
  const InterpreterCase& c = GetParam();
  ScratchDir dir;
  GameRoad road({.comspec = c.make(dir)});
  PtySession& session = road.session();
  ASSERT_TRUE(session.start()) << session.describe();
  ASSERT_TRUE(session.wait_until(shows_title_and_prompt)) << session.describe();
  session.type("42\r");
  if (c.starts) {
    ASSERT_TRUE(session.wait_for_text(kKeyGate)) << session.describe();
    session.type(" ");
    std::optional<int> code = session.wait_exit();
    ASSERT_TRUE(code.has_value()) << "still running:\n" << session.describe();
    EXPECT_EQ(*code, 0) << session.describe();
    EXPECT_EQ(session.screen().find_row(" in line "), 0) << "no report\n" << session.describe();
  } else {
    const std::string report = "Illegal function call in line ";
    ASSERT_TRUE(session.wait_for_text(report)) << session.describe();
    EXPECT_TRUE(is_report_line(session.screen().trimmed_row(session.screen().find_row(report)),
                               "Illegal function call", 100))
        << session.describe();
    ASSERT_TRUE(waits_for_a_key_then_exits(session));
  }
  EXPECT_TRUE(new_settings_left_as_user_tmp(road));
  EXPECT_TRUE(terminal_given_back(session)) << session.describe();
}

INSTANTIATE_TEST_SUITE_P(Comspec, OddInterpreter, ::testing::ValuesIn(kInterpreters),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace vballs::e2e
