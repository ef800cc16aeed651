#pragma once

// A run of the real program in a game directory of its own, taken to a
// moment the campaign chooses by what the run has done (what the stand-in
// interpreter has been asked, what the terminal shows, which call the fault
// shim holds, which files exist), so that it can be ended there from
// outside.

#include <gtest/gtest.h>
#include <sys/types.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tests/e2e/game_files.h"
#include "tests/e2e/paced_commands.h"
#include "tests/e2e/pty_session.h"
#include "tests/faults/syscall_faults.h"
#include "tests/support/scratch_dir.h"

namespace vballs::faults {

using e2e::GameFile;
using e2e::GameFiles;
using e2e::PacedCommands;
using e2e::PtySession;
using e2e::VtermScreen;
using test_support::ScratchDir;

// Waits until `done` holds (true) or the deadline passes, reading the
// session's output meanwhile. What it looks at (files, processes) wakes no
// descriptor of ours: it looks again every few milliseconds.
bool wait_for(PtySession& session, const std::function<bool()>& done,
              std::chrono::milliseconds timeout = e2e::patience());

// How long a run's processes may take to end once it is over.
inline constexpr std::chrono::seconds kGroupEnd{10};

// The count the killed run is given, and the one of the run after it.
inline constexpr std::string_view kCount = "42";
inline constexpr std::string_view kNextCount = "7";

enum class Interpreter {
  paced,  // the paced stand-in: vballs-shell's commands, each held before it runs and after
  shell,  // vballs-shell itself, as the player runs it
};

enum class Game {
  changing,  // changing_game.sh: native and quick; changes user.txt and param.dat in place
  demo,      // the demo game's VORTANO.EXE in DOSBox, headless
};

// The moments at which the campaign ends a run, in the order the road
// reaches them.
enum class Moment {
  prompt,          // the title and the prompt shown, "12" typed
  refusal,         // the refusal screen waits for Enter
  held_call,       // the fault shim holds the call asked for
  before_command,  // the paced stand-in holds a command before it runs
  after_command,   // ... and after it has run, before it returns
  show,            // the launcher has the terminal back after the third command: the show
  gate,            // the key gate waits
  game,            // the changing game has changed its files and holds
  dosbox_running,  // DOSBox runs the demo game
  game_report,     // the demo game has written its RESULT.TXT
};

struct Point {
  Moment moment = Moment::prompt;
  int command = 0;  // 1 to 10, for before_command and after_command
  friend bool operator==(const Point&, const Point&) = default;
};

std::string name_of(Point point);

// A player the run is made as, when the tests run as root.
struct Player {
  uid_t uid = 0;
  gid_t gid = 0;
};

struct RoadSetup {
  Interpreter interpreter = Interpreter::paced;
  Game game = Game::changing;
  // The changing game holds once it has changed its files.
  bool game_holds = false;
  // The call the shim holds comes after the key gate (a call of the
  // restoring commands), not before it (the settings' rewrite, the swap).
  bool held_call_after_gate = false;
  // The run, and the game's files, the user nobody's when the tests run as
  // root (e2e::SessionOptions::unprivileged).
  bool unprivileged = false;
  // The run, and everything in its scratch directory, is this player's.
  std::optional<Player> player = {};
  // The run's umask; none: the test's.
  std::optional<mode_t> umask = {};
};

class CampaignRoad {
 public:
  // What the fault shim is to do is asked for through faults(), before the
  // run starts.
  explicit CampaignRoad(RoadSetup setup = {});
  // Ends whatever is left of the run.
  ~CampaignRoad();
  CampaignRoad(const CampaignRoad&) = delete;
  CampaignRoad& operator=(const CampaignRoad&) = delete;

  const RoadSetup& setup() const { return setup_; }
  SyscallFaults& faults() { return faults_; }
  PtySession& session();
  PacedCommands& paced() { return paced_; }
  const GameFiles& before() const { return before_; }
  GameFiles now() const;
  const std::string& work() const { return work_; }
  const ScratchDir& scratch() const { return scratch_; }
  // HOME of the run.
  std::string home() const { return scratch_.subdir("home"); }
  // The settings file the game met; none when it did not run.
  std::optional<std::string> met() const;

  // Starts the run and answers the prompt with kCount.
  ::testing::AssertionResult type_the_count();
  // Starts the run (the first time) and takes it on to `point`.
  ::testing::AssertionResult reach(Point point);
  // Lets the run go on from where it stands to its end, and waits for it.
  ::testing::AssertionResult finish();
  // Sends `signal` to the launcher alone, or to its whole process group.
  void send(int signal, bool whole_group);
  // Waits for the program's end, then for every process of its group; the
  // exit code (128 + a signal's number).
  std::optional<int> wait_end();

 private:
  enum class Arrival { reached, not_coming, timed_out };
  Arrival arrival_at(Point point);
  void pass(Point point);
  bool start();

  RoadSetup setup_;
  ScratchDir scratch_;
  std::string work_;
  SyscallFaults faults_;
  PacedCommands paced_;
  GameFiles before_;
  std::unique_ptr<PtySession> session_;
  std::vector<Point> points_;  // after the count, in the road's order
  std::size_t next_ = 0;       // the point waited for next
  bool at_next_ = false;       // it has been reached and not passed
  bool count_typed_ = false;
  std::vector<pid_t> holders_;  // the stand-in of each command, as it starts
};

}  // namespace vballs::faults
