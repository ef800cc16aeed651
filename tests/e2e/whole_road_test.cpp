// Whole runs of the real program in a game directory: count, rewrite, swap,
// key gate, the game, the restore, with a stand-in interpreter that records
// every command line and does its work on the files.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <termios.h>

#include <string>

#include "tests/e2e/game_road.h"
#include "tests/e2e/launcher_checks.h"
#include "tests/e2e/title_picture.h"
#include "tests/support/test_files.h"

namespace vballs::e2e {
namespace {

constexpr int kGateRow = 14;  // rows 8-11 the prompt, 12 the reply, 13 empty

struct RoadCase {
  const char* name;
  InputKind input;
  std::string typed;       // at the prompt (or the whole piped input)
  bool wait_for_the_gate;  // then look at the gate and answer it
  std::string key;         // the key that answers it
  bool function_key;       // F1 from the terminal instead
};

void PrintTo(const RoadCase& c, std::ostream* os) { *os << c.name; }

const RoadCase kRoadCases[] = {
    {"KeyAtTheGate", InputKind::terminal, "42\r", true, " ", false},
    // A key typed ahead, during the sound show, ends the wait at once.
    {"KeyTypedAhead", InputKind::terminal, "42\r ", false, "", false},
    // Ctrl+C outside a line input is an ordinary key.
    {"CtrlCAtTheGate", InputKind::terminal, "42\r", true, "\x03", false},
    {"FunctionKeyAtTheGate", InputKind::terminal, "42\r", true, "", true},
    {"EnterAtTheGate", InputKind::terminal, "42\r", true, "\r", false},
    // Piped input: the byte after the reply is the key.
    {"PipedInput", InputKind::pipe, "42\rx", false, "", false},
};

class WholeRoad : public ::testing::TestWithParam<RoadCase> {};

TEST_P(WholeRoad, RunsTheGameWithTheCountAndPutsEveryFileBack) {
  const RoadCase& c = GetParam();
  GameRoad road(c.input);
  PtySession& session = road.session();
  SCOPED_TRACE("game directory: " + road.origin());
  ASSERT_TRUE(session.start()) << session.describe();
  if (c.input == InputKind::terminal) {
    ASSERT_TRUE(session.wait_until(shows_title_and_prompt)) << session.describe();
  }
  session.type(c.typed);
  if (c.input == InputKind::pipe) session.close_input();

  if (c.wait_for_the_gate) {
    ASSERT_TRUE(session.wait_for_text(kKeyGate)) << session.describe();
    EXPECT_TRUE(shows_key_gate(session.screen(), kGateRow));
    EXPECT_TRUE(road.ran_commands(3));
    EXPECT_TRUE(road.swapped(road.now(), "42"));
    // The gate waits: nothing more runs until the key.
    EXPECT_FALSE(session.wait_exit(kStillWaiting).has_value());
    EXPECT_TRUE(road.ran_commands(3));
    if (c.function_key) session.screen().press(TerminalKey::f1);
    session.type(c.key);
  }

  expect_the_whole_road(road, "42");
  // The ordinary end writes nothing: the gate's line stays as it was.
  EXPECT_TRUE(shows_key_gate(session.screen(), kGateRow));
  EXPECT_EQ(session.screen().find_row("Hit any key"), 0) << session.describe();
  EXPECT_TRUE(terminal_given_back(session)) << session.describe();
}

INSTANTIATE_TEST_SUITE_P(ToTheEnd, WholeRoad, ::testing::ValuesIn(kRoadCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Ends of the run after the swap and before the game: the game's files stay
// swapped, and none of the seven commands after the gate runs.
TEST(EarlyEnd, BreakAtTheKeyGateLeavesTheFilesSwapped) {
  GameRoad road;
  PtySession& session = road.session();
  ASSERT_TRUE(session.start()) << session.describe();
  ASSERT_TRUE(session.wait_until(shows_title_and_prompt)) << session.describe();
  session.type("42\r");
  ASSERT_TRUE(session.wait_for_text(kKeyGate)) << session.describe();
  session.send_signal(SIGINT);
  ASSERT_TRUE(session.wait_for_text("*Break*")) << session.describe();
  EXPECT_EQ(session.screen().text(kGateRow + 1, 1, 7), "*Break*") << session.describe();
  ASSERT_TRUE(waits_for_a_key_then_exits(session));
  EXPECT_EQ(session.screen().find_row("Hit any key to return to system"), kGateRow + 2);
  EXPECT_TRUE(road.ran_commands(3));
  EXPECT_TRUE(road.swapped(road.now(), "42"));
  EXPECT_TRUE(terminal_given_back(session)) << session.describe();
}

TEST(EarlyEnd, InputRunningOutAtTheKeyGateLeavesTheFilesSwapped) {
  GameRoad road(InputKind::pipe);
  PtySession& session = road.session();
  ASSERT_TRUE(session.start()) << session.describe();
  session.type("42\r");
  session.close_input();
  std::optional<int> code = session.wait_exit();
  ASSERT_TRUE(code.has_value()) << "still running:\n" << session.describe();
  EXPECT_EQ(*code, 0);
  EXPECT_TRUE(shows_key_gate(session.screen(), kGateRow));
  EXPECT_EQ(session.screen().find_row("*Break*"), 0) << session.describe();
  EXPECT_EQ(session.screen().find_row("Hit any key"), 0) << session.describe();
  EXPECT_TRUE(road.ran_commands(3));
  EXPECT_TRUE(road.swapped(road.now(), "42"));
  EXPECT_TRUE(terminal_given_back(session)) << session.describe();
}

// An interpreter that cannot be started ends the run at the first rename,
// which lies at line label 100; the new settings file stays as user.tmp.
TEST(EarlyEnd, MissingInterpreterIsAnIllegalFunctionCall) {
  GameRoad road(InputKind::terminal, {}, "/nonexistent/COMMAND.COM");
  PtySession& session = road.session();
  ASSERT_TRUE(session.start()) << session.describe();
  ASSERT_TRUE(session.wait_until(shows_title_and_prompt)) << session.describe();
  session.type("42\r");
  ASSERT_TRUE(session.wait_for_text("Illegal function call in line 100 of module VBALLS   at "))
      << session.describe();
  ASSERT_TRUE(waits_for_a_key_then_exits(session));
  GameFiles files = road.now();
  GameFiles want = road.before();
  want["user.tmp"] = {rewritten_settings(find_file(road.before(), "user.txt")->content, "42"),
                      false};
  std::string faults;
  for (const auto& [name, file] : want) {
    const GameFile* got = find_file(files, name);
    if (got == nullptr || got->content != file.content) faults += name + " differs\n";
  }
  EXPECT_EQ(files.size(), want.size());
  EXPECT_EQ(faults, "");
  EXPECT_TRUE(terminal_given_back(session)) << session.describe();
}

// While a command runs the terminal is the command's: in the modes the
// launcher found, and Ctrl+C is the command's, not a break of the launcher.
TEST(DuringACommand, TheTerminalAndCtrlCBelongToTheCommand) {
  GameRoad road(InputKind::terminal, {"VBALLS_E2E_GAME_WAITS=1"});
  PtySession& session = road.session();
  ASSERT_TRUE(session.start()) << session.describe();
  ASSERT_TRUE(session.wait_until(shows_title_and_prompt)) << session.describe();
  session.type("42\r");
  ASSERT_TRUE(session.wait_for_text(kKeyGate)) << session.describe();
  session.type(" ");
  ASSERT_TRUE(session.wait_for_text("The game waits for a line:")) << session.describe();

  EXPECT_EQ(mode_differences(session.initial_terminal_modes(), session.terminal_modes()), "");
  EXPECT_TRUE(session.screen().cursor_visible());
  session.type(kCtrlC);

  std::optional<int> code = session.wait_exit();
  ASSERT_TRUE(code.has_value()) << "still running:\n" << session.describe();
  EXPECT_EQ(*code, 0);
  EXPECT_EQ(session.screen().find_row("*Break*"), 0) << session.describe();
  EXPECT_TRUE(road.ran_commands(10));
  EXPECT_TRUE(road.restored(road.now()));
  EXPECT_TRUE(terminal_given_back(session)) << session.describe();
}

// A settings file that only the player may read: the rewrite, which holds
// its lines, is made as private, and so user.txt stays private while the
// game runs; afterwards the player's own file is back with its mode.
TEST(PrivateSettings, StayPrivateThroughTheGame) {
  GameRoad road;
  const std::string settings = road.work_dir() + "/user.txt";
  ASSERT_EQ(::chmod(settings.c_str(), 0600), 0);
  PtySession& session = road.session();
  ASSERT_TRUE(session.start()) << session.describe();
  ASSERT_TRUE(session.wait_until(shows_title_and_prompt)) << session.describe();
  session.type("42\r");
  ASSERT_TRUE(session.wait_for_text(kKeyGate)) << session.describe();
  EXPECT_EQ(test_support::mode_of(settings), 0600u) << "the rewrite, as the game meets it";
  session.type(" ");
  expect_the_whole_road(road, "42");
  const std::string modes =
      read_bytes(road.interpreter().snapshot / "modes").value_or("(no snapshot)");
  EXPECT_NE(modes.find("600 user.txt\n"), std::string::npos) << modes;
  EXPECT_EQ(test_support::mode_of(settings), 0600u);
}

}  // namespace
}  // namespace vballs::e2e
