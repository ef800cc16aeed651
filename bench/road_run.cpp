#include "bench/road_run.h"

#include "bench/session_steps.h"
#include "tests/e2e/game_files.h"
#include "tests/support/road_commands.h"
#include "tests/support/shell_words.h"
#include "tests/support/test_files.h"

namespace vballs::bench {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

e2e::SessionOptions session_options(const RoadOptions& options, const fs::path& game_dir,
                                    const fs::path& home, const TimedInterpreter& interpreter) {
  e2e::SessionOptions session;
  session.working_dir = game_dir;
  session.home = home;
  session.comspec = interpreter.program.string();
  session.environment = interpreter.environment();
  session.environment.insert(session.environment.end(), options.environment.begin(),
                             options.environment.end());
  return session;
}

}  // namespace

void make_quick_game_dir(const fs::path& dir) {
  e2e::make_game_dir(dir);
  for (const fs::directory_entry& entry : fs::directory_iterator(dir)) {
    std::string name = entry.path().filename().string();
    for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (name == "vortano.exe") fs::remove(entry.path());
  }
  test_support::write_file((dir / "vortano.exe").string(), "#!/bin/sh\nexit 0\n", 0755);
}

RoadRun::RoadRun(RoadOptions options)
    : game_dir_(options.game_dir.empty() ? fs::path(scratch_.subdir("game")) : options.game_dir),
      interpreter_(scratch_ / "commands.log", options.inner_interpreter) {
  if (options.game_dir.empty()) make_quick_game_dir(game_dir_);
  session_ = std::make_unique<e2e::PtySession>(
      session_options(options, game_dir_, scratch_.subdir("home"), interpreter_));
}

bool RoadRun::fail(const std::string& why) {
  failure_ = why + "\n" + session_->describe();
  return false;
}

bool RoadRun::start() {
  if (!session_->start()) return fail("vballs did not start");
  if (!session_->wait_until(title_and_prompt_drawn)) return fail("the prompt did not come");
  return true;
}

bool RoadRun::answer() {
  answered_at_ = Clock::now();
  session_->type("5");
  session_->type(e2e::kEnter);
  return true;
}

bool RoadRun::wait_for_commands(std::size_t count) {
  const Clock::time_point deadline = Clock::now() + e2e::patience();
  while (interpreter_.command_count() < count) {
    if (Clock::now() >= deadline || !session_->running()) {
      return fail("the interpreter ran " + std::to_string(interpreter_.command_count()) +
                  " commands, not " + std::to_string(count));
    }
    keep_reading(*session_, std::chrono::milliseconds(1));
  }
  return true;
}

bool RoadRun::wait_for_gate() {
  if (!session_->wait_until(key_gate_shown)) return fail("the key gate did not come");
  return true;
}

bool RoadRun::pass_gate_and_finish() {
  session_->type("x");
  if (!session_->wait_exit()) return fail("vballs did not end after the key gate");
  if (interpreter_.command_count() != test_support::kRoad.size()) {
    return fail("the interpreter ran " + std::to_string(interpreter_.command_count()) +
                " commands");
  }
  return true;
}

std::optional<std::vector<CommandRun>> run_commands_by_script(const RoadOptions& options,
                                                              std::string& failure) {
  test_support::ScratchDir scratch("vballs-figures-script-");
  fs::path game_dir = options.game_dir;
  if (game_dir.empty()) {
    game_dir = scratch.subdir("game");
    make_quick_game_dir(game_dir);
    // Where the launcher would have written it before the first command.
    test_support::write_file((game_dir / "user.tmp").string(), "NUMBALLS = 5\r\n\r\n\r\n");
  }
  TimedInterpreter interpreter(scratch / "commands.log", options.inner_interpreter);
  std::string script;
  for (const char* line : test_support::kRoad) {
    script += test_support::shell_quoted(interpreter.program.string()) + " /C " +
              test_support::shell_quoted(line) + "\n";
  }
  e2e::SessionOptions script_session =
      session_options(options, game_dir, scratch.subdir("home"), interpreter);
  script_session.program = "/bin/sh";
  script_session.arguments = {"-c", script};
  e2e::PtySession session(script_session);
  if (!session.start() || session.wait_exit() != 0) {
    failure = "the script did not run:\n" + session.describe();
    return std::nullopt;
  }
  std::vector<CommandRun> commands = interpreter.commands();
  if (commands.size() != test_support::kRoad.size()) {
    failure = "the script ran " + std::to_string(commands.size()) + " commands";
    return std::nullopt;
  }
  return commands;
}

}  // namespace vballs::bench
