// SIGTERM, SIGHUP and a break (SIGINT, as `kill -INT` sends it) to the
// launcher at every stage of the run. SIGTERM and SIGHUP give the terminal
// back and end the run by the signal, once the score files' protection is
// lifted where it was on; a break ends it through "*Break*" and the key
// wait, except while a command runs, whose break it is not. After each: the
// files of the last step done, the terminal exactly as found (modes,
// cursor, colours, the kitty keyboard protocol), the power-cut advice and
// the next run.

#include <gtest/gtest.h>
#include <signal.h>

#include <string>
#include <vector>

#include "tests/e2e/launcher_checks.h"
#include "tests/faults/after_the_end.h"

namespace vballs::faults {
namespace {

enum class Ending {
  by_the_signal,  // exit by the signal itself
  break_path,     // "*Break*", the key wait, exit code 0
  runs_on,        // not the launcher's to act on: the run goes on to its end
};

struct SignalCase {
  std::string name;
  int signal;
  Point point;
  Ending ending;
  Reached left;
  // Inside the rewrite, the shim holds the copy's second write: how much of
  // the rewritten file is on the disk after the end (none: whole lines, up
  // to the end of the line that filled the second block).
  bool in_the_copy = false;
  std::size_t bytes_written = 0;
  // Between the protection of the score files and its lifting, the end
  // waits for the commands it lets finish and for the one it runs: the
  // stand-in lets each go as it holds.
  bool commands_let_go = false;
};

void PrintTo(const SignalCase& c, std::ostream* os) { *os << c.name; }

// The copy's 512-byte blocks reach the disk as they fill.
constexpr std::size_t kTwoBlocks = 1024;

std::vector<SignalCase> signal_cases() {
  struct Ender {
    const char* name;
    int signal;
  };
  std::vector<SignalCase> cases;
  for (const Ender& e : {Ender{"Term", SIGTERM}, Ender{"Hangup", SIGHUP}, Ender{"Break", SIGINT}}) {
    const bool breaks = e.signal == SIGINT;
    const Ending ends = breaks ? Ending::break_path : Ending::by_the_signal;
    const std::string n = e.name;
    cases.push_back({n + "AtThePrompt", e.signal, {Moment::prompt}, ends, Reached::as_found});
    cases.push_back({n + "AtTheRefusal", e.signal, {Moment::refusal}, ends, Reached::as_found});
    // The signal comes while the launcher writes, between its waits: it
    // acts at the next step, before any command is handed over. A break
    // closes user.tmp with the lines copied so far; an end by the signal
    // leaves what the disk had.
    cases.push_back({n + "DuringTheCopy",
                     e.signal,
                     {Moment::held_call},
                     ends,
                     Reached::copying,
                     true,
                     breaks ? 0 : kTwoBlocks});
    for (int command = 1; command <= 10; ++command) {
      const std::string number = std::to_string(command);
      // While a command runs, SIGTERM and SIGHUP end the launcher, and the
      // command, hung up, never runs; a break is the command's, not the
      // launcher's, and the run goes on. From "attrib +r" (4) to "attrib
      // -r" (6) an end lets the attrib that runs finish, ends the game (5)
      // before it starts, and lifts the protection before the run ends:
      // the settings stay swapped.
      const bool guarded = !breaks && command >= 4 && command <= 6;
      Reached left = breaks ? Reached::restored : after_commands(command - 1);
      if (guarded) left = command == 6 ? Reached::scores_unprotected : Reached::swapped;
      SignalCase waiting{n + "WhileCommand" + number + "Waits",
                         e.signal,
                         {Moment::before_command, command},
                         breaks ? Ending::runs_on : ends,
                         left};
      waiting.commands_let_go = guarded;
      cases.push_back(waiting);
      if (command == 3) {
        cases.push_back(
            {n + "DuringTheSoundShow", e.signal, {Moment::show}, ends, Reached::swapped});
        cases.push_back({n + "AtTheKeyGate", e.signal, {Moment::gate}, ends, Reached::swapped});
      }
      if (command == 5) {
        // The game, ended with the run, has changed what it changes.
        SignalCase playing{n + "WhileTheGamePlays",
                           e.signal,
                           {Moment::game},
                           breaks ? Ending::runs_on : ends,
                           breaks ? Reached::restored : Reached::scores_unprotected};
        playing.commands_let_go = !breaks;
        cases.push_back(playing);
      }
    }
  }
  return cases;
}

class EndedBySignal : public ::testing::TestWithParam<SignalCase> {};

TEST_P(EndedBySignal, LeavesTheLastStepsFilesAndTheTerminalAsFound) {
  const SignalCase& c = GetParam();
  CampaignRoad road({.game_holds = c.point.moment == Moment::game});
  if (c.in_the_copy) road.faults().hold("pwrite", "user.tmp", 2);
  ASSERT_TRUE(road.reach(c.point));
  PtySession& session = road.session();
  road.send(c.signal, false);
  // Held in its write, the launcher sees the signal only once it goes on.
  if (c.in_the_copy) road.faults().go();

  switch (c.ending) {
    case Ending::by_the_signal: {
      if (c.commands_let_go) {
        ASSERT_TRUE(road.paced().go_until_ended(session)) << "still running:\n"
                                                          << session.describe();
      }
      const std::optional<int> code = road.wait_end();
      ASSERT_TRUE(code.has_value()) << "still running:\n" << session.describe();
      EXPECT_EQ(*code, 128 + c.signal) << session.describe();
      break;
    }
    case Ending::break_path:
      ASSERT_TRUE(session.wait_for_text("*Break*")) << session.describe();
      ASSERT_TRUE(e2e::waits_for_a_key_then_exits(session));
      ASSERT_TRUE(road.wait_end().has_value()) << session.describe();
      break;
    case Ending::runs_on:
      ASSERT_TRUE(road.finish());
      EXPECT_EQ(session.screen().find_row("*Break*"), 0) << session.describe();
      break;
  }
  if (c.in_the_copy || c.point.moment == Moment::prompt || c.point.moment == Moment::refusal) {
    EXPECT_EQ(road.paced().started(), 0u) << "a command was handed over after the signal";
  }

  EXPECT_TRUE(terminal_as_found(session));
  const GameFiles left = road.now();
  const std::string rewrite =
      e2e::rewritten_settings(e2e::find_file(road.before(), "user.txt")->content, kCount);
  std::string tmp = rewrite.substr(0, c.bytes_written);
  if (c.in_the_copy && c.bytes_written == 0)
    tmp = rewrite.substr(0, rewrite.find("\r\n", kTwoBlocks - 2) + 2);
  EXPECT_TRUE(same_files(files_left(road.before(), c.left, kCount, tmp), left));
  EXPECT_TRUE(keeps_the_players_files(road.before(), left));
  EXPECT_TRUE(advice_after_a_power_cut_restores(road));
  EXPECT_TRUE(next_run_behaves(road, left, next_run_after(c.left)));
}

INSTANTIATE_TEST_SUITE_P(EveryStage, EndedBySignal, ::testing::ValuesIn(signal_cases()),
                         [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace vballs::faults
