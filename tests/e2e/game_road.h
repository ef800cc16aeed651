#pragma once

// A whole run of the real program in a game directory of its own, with the
// recording stand-in interpreter, and the states of the game's files that
// the run must leave at each moment.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "tests/e2e/game_files.h"
#include "tests/e2e/paced_commands.h"
#include "tests/e2e/pty_session.h"
#include "tests/support/scratch_dir.h"

namespace vballs::e2e {

inline constexpr std::string_view kKeyGate = "Press any key to go CRACK some glass!";

// The game program in the game directory.
enum class GameProgram {
  as_found,  // the demo game's (or a DOS stand-in): the recording interpreter plays it
  reading,   // reading_game.sh, a native program that takes the keys waiting for it
};

class GameRoad {
 public:
  // `environment` adds to what the stand-in interpreter is given.
  explicit GameRoad(InputKind input = InputKind::terminal,
                    std::vector<std::string> environment = {},
                    std::optional<std::string> comspec = std::nullopt,
                    GameProgram game = GameProgram::as_found);
  // A road whose session starts from `options`: the road sets the working
  // directory and HOME, the stand-in interpreter as COMSPEC unless
  // `options` name another, and the interpreter's environment entries
  // before those of `options`.
  explicit GameRoad(SessionOptions options, GameProgram game = GameProgram::as_found);

  PtySession& session() { return *session_; }
  // The paced stand-in interpreter's meeting place, for a road that has it
  // as COMSPEC (PacedCommands::interpreter()).
  PacedCommands& paced() { return paced_; }
  // The keys that the reading game took, in order.
  std::string game_keys() const;
  const RecordingInterpreter& interpreter() const { return interpreter_; }
  const GameFiles& before() const { return before_; }
  // Gives a game file other bytes before the run (user.txt keeps the
  // spelling the game directory has); before() holds them from then on.
  void replace_file(std::string_view lower_case_name, std::string_view content);
  // The game directory, the program's working directory.
  std::string work_dir() const { return scratch_ / "work"; }
  GameFiles now() const { return read_game_files(scratch_.subdir("work")); }
  // The files as the stand-in game found them.
  GameFiles at_the_game() const;
  const std::string& origin() const { return origin_; }

  // The files after the three renames, with the count typed: the state at
  // the key gate and of every early end from there on until the game.
  ::testing::AssertionResult swapped(const GameFiles& files, const std::string& count) const;
  // The files as the game must meet them: swapped, the score files read-only.
  ::testing::AssertionResult ready_for_the_game(const GameFiles& files,
                                                const std::string& count) const;
  // Every file as it was before the run.
  ::testing::AssertionResult restored(const GameFiles& files) const;
  // The recorded runs of the interpreter: exactly the first `count` of the
  // ten command lines, each as "/C" and the line, in the game directory.
  ::testing::AssertionResult ran_commands(std::size_t count) const;

 private:
  // What in `files` differs from the state after the three renames: the
  // score files as they were before the run, or read-only when
  // `scores_read_only`.
  std::string swap_faults(const GameFiles& files, const std::string& count,
                          bool scores_read_only) const;

  ScratchDir scratch_;
  std::string origin_;
  RecordingInterpreter interpreter_;
  PacedCommands paced_;
  GameFiles before_;
  std::unique_ptr<PtySession> session_;
};

// The key gate's line on row `row`: 22 blanks, then the text from column
// 23, blinking yellow on black.
::testing::AssertionResult shows_key_gate(const VtermScreen& screen, int row);

// Waits for the end of a whole road with the count `count` and checks it:
// exit code 0, the ten commands run, the game's files swapped and
// protected as it met them, and every file back.
void expect_the_whole_road(GameRoad& road, const std::string& count);

}  // namespace vballs::e2e
