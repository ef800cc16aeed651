#pragma once

// A whole run of the real program driven from outside, as a player and the
// system would: in a pseudo-terminal, its game directory on disk, the timed
// stand-in as its command interpreter (COMSPEC). The same ten commands can
// be run by a shell script instead, through the same interpreter, to set
// the launcher's cost around them against a plain caller's.

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "bench/command_log.h"
#include "tests/e2e/pty_session.h"
#include "tests/support/scratch_dir.h"

namespace vballs::bench {

struct RoadOptions {
  // The game directory; empty: a fresh one of the test harness's own.
  std::filesystem::path game_dir = {};
  // The interpreter the stand-in hands the commands to; none: the commands
  // do nothing.
  std::optional<std::filesystem::path> inner_interpreter = {};
  // More environment entries ("NAME=value"): a sound server's, say.
  std::vector<std::string> environment = {};
};

// vballs from its start to its end.
class RoadRun {
 public:
  explicit RoadRun(RoadOptions options);

  // Starts it and reads until the title and the prompt are drawn.
  bool start();
  // Types a ball count of 5 and Enter; notes when.
  bool answer();
  // Reads until the interpreter has logged `count` commands.
  bool wait_for_commands(std::size_t count);
  bool wait_for_gate();
  // A key at the gate; reads until the program ends.
  bool pass_gate_and_finish();

  e2e::PtySession& session() { return *session_; }
  const TimedInterpreter& interpreter() const { return interpreter_; }
  const std::filesystem::path& game_dir() const { return game_dir_; }
  std::chrono::steady_clock::time_point answered_at() const { return answered_at_; }
  // Why the last step failed, with the screen.
  const std::string& failure() const { return failure_; }

 private:
  bool fail(const std::string& why);

  test_support::ScratchDir scratch_{"vballs-figures-"};
  std::filesystem::path game_dir_;
  TimedInterpreter interpreter_;
  std::unique_ptr<e2e::PtySession> session_;
  std::chrono::steady_clock::time_point answered_at_{};
  std::string failure_;
};

// The ten command lines of a run, run one after another by /bin/sh through
// the same stand-in, in the same kind of pseudo-terminal and directory.
// The commands it logged; none when the script did not finish.
std::optional<std::vector<CommandRun>> run_commands_by_script(const RoadOptions& options,
                                                              std::string& failure);

// A game directory as the harness makes it, with a game that ends at once
// (a native program, so that vballs-shell's loadhigh runs no DOSBox).
void make_quick_game_dir(const std::filesystem::path& dir);

}  // namespace vballs::bench
