// Ctrl+C typed while a command runs is the command's: the launcher goes on
// with the next command when it returns. A file command (RENAME, ERASE,
// ATTRIB) that it broke off before its work would leave the road's order
// wrong for the commands after it: "erase user.txt" would erase the
// player's own settings once "rename user.txt user.bak" had not run, and
// the game would write the parameters in place once "rename param.dat
// param.bak" had not. So a file command, once started, does its work and
// only then ends by the break; LOADHIGH's program gets it at once.

#include <gtest/gtest.h>
#include <signal.h>

#include <string>
#include <vector>

#include "tests/faults/after_the_end.h"
#include "tests/faults/process_table.h"

namespace vballs::faults {
namespace {

struct CommandBreakCase {
  std::string name;
  Interpreter interpreter;
  int command;  // the paced stand-in holds it before it runs
  // Or vballs-shell itself, held by the shim in its rename's call.
  std::string held_name = {};
};

void PrintTo(const CommandBreakCase& c, std::ostream* os) { *os << c.name; }

std::vector<CommandBreakCase> command_break_cases() {
  std::vector<CommandBreakCase> cases;
  for (int command = 1; command <= 10; ++command)
    cases.push_back(
        {"WhileCommand" + std::to_string(command) + "Waits", Interpreter::paced, command});
  cases.push_back({"InsideVballsShellsRenameOfTheSettings", Interpreter::shell, 1, "user.txt"});
  cases.push_back({"InsideVballsShellsRenameOfTheParameters", Interpreter::shell, 3, "param.dat"});
  return cases;
}

class CtrlCDuringACommand : public ::testing::TestWithParam<CommandBreakCase> {};

TEST_P(CtrlCDuringACommand, TheRunGoesOnAndEveryFileComesBack) {
  const CommandBreakCase& c = GetParam();
  CampaignRoad road({.interpreter = c.interpreter});
  Point point{Moment::before_command, c.command};
  if (c.interpreter == Interpreter::shell) {
    road.faults().hold("renameat2", c.held_name, 1);
    point = {Moment::held_call};
  }
  ASSERT_TRUE(road.reach(point));
  const pid_t command =
      c.interpreter == Interpreter::shell ? road.faults().holder() : road.paced().holder();
  ASSERT_GT(command, 0);
  PtySession& session = road.session();
  // The terminal's interrupt key, as typed: SIGINT to the whole job, whose
  // launcher ignores it while the command runs.
  session.type("\x03");
  ASSERT_TRUE(wait_for(session, [&] { return signal_pending(command, SIGINT) || !alive(command); }))
      << session.describe();
  ASSERT_TRUE(road.finish());
  EXPECT_EQ(session.screen().find_row("*Break*"), 0) << session.describe();
  EXPECT_TRUE(terminal_as_found(session));
  EXPECT_TRUE(same_files(road.before(), road.now()));
  // The game's own break ends it before it plays.
  if (c.command == 5) {
    EXPECT_FALSE(road.met().has_value()) << "the game ran";
  } else {
    EXPECT_TRUE(road.met().has_value()) << "the game did not run";
  }
}

INSTANTIATE_TEST_SUITE_P(Typed, CtrlCDuringACommand, ::testing::ValuesIn(command_break_cases()),
                         [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace vballs::faults
