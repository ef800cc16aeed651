#include "tests/faults/after_the_end.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>

#include "tests/e2e/game_road.h"
#include "tests/e2e/launcher_checks.h"
#include "tests/faults/process_table.h"

extern char** environ;

namespace vballs::faults {

namespace fs = std::filesystem;
using e2e::find_file;
using e2e::kKeyGate;
using e2e::read_game_files;
using e2e::rewritten_settings;

namespace {

// vballs-shell /C `line` in `directory`, as the player types it there.
void run_shell(const std::string& directory, const std::string& line) {
  std::string program = e2e::vballs_shell_program().string();
  std::string switch_c = "/C";
  std::string command = line;
  char* argv[] = {program.data(), switch_c.data(), command.data(), nullptr};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addchdir_np(&actions, directory.c_str());
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  pid_t pid = -1;
  if (::posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, environ) == 0) {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
  }
  posix_spawn_file_actions_destroy(&actions);
}

}  // namespace

::testing::AssertionResult terminal_as_found(PtySession& session) {
  ::testing::AssertionResult given_back = e2e::terminal_given_back(session);
  if (!given_back) return given_back;
  const VtermScreen fresh;
  std::string faults;
  if (!session.pen_is_default()) faults += "the colours are left changed\n";
  if (session.kitty_flags_left() != 0)
    faults += std::to_string(session.kitty_flags_left()) + " kitty keyboard flags left pushed\n";
  if (session.screen().cursor_shape() != fresh.cursor_shape() ||
      session.screen().cursor_blinking() != fresh.cursor_blinking()) {
    faults += "the cursor's style is left changed\n";
  }
  if (faults.empty()) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << faults << session.describe();
}

NextRun next_run_after(Reached row) {
  switch (row) {
    // The settings file is opened before the backups are looked for.
    case Reached::user_saved:
    case Reached::settings_erased:
      return NextRun::file_not_found;
    case Reached::settings_installed:
    case Reached::swapped:
    case Reached::scores_protected:
    case Reached::played:
    case Reached::scores_unprotected:
    case Reached::settings_restored:
    case Reached::parameters_erased:
      return NextRun::backup_there;
    default:
      return NextRun::restores;
  }
}

::testing::AssertionResult next_run_behaves(CampaignRoad& road, const GameFiles& left,
                                            NextRun expected) {
  const std::string met_file = road.scratch() / "met-next";
  e2e::PtySession session({
      .working_dir = road.work(),
      .home = road.scratch().subdir("home-next"),
      .comspec = e2e::vballs_shell_program().string(),
      .environment = {"VBALLS_FAULT_MET=" + met_file},
      .answers_kitty_query = true,
  });
  if (!session.start() || !session.wait_until(e2e::shows_title_and_prompt))
    return ::testing::AssertionFailure() << "the next run shows no prompt:\n" << session.describe();
  session.type(std::string(kNextCount) + "\r");
  if (!session.wait_until([&](const VtermScreen& s) {
        return s.find_row(kKeyGate) != 0 || s.find_row(" in line ") != 0;
      })) {
    return ::testing::AssertionFailure() << "the next run stuck:\n" << session.describe();
  }
  const char* report = nullptr;
  if (expected == NextRun::file_not_found) report = "File not found in line 1 ";
  if (expected == NextRun::backup_there) report = "File already exists in line 1 ";
  const bool reported = session.screen().find_row(" in line ") != 0;
  if (reported != (report != nullptr) || (report && session.screen().find_row(report) == 0)) {
    return ::testing::AssertionFailure()
           << (reported ? "the next run ended with a report:\n" : "the next run went on:\n")
           << session.describe();
  }
  if (reported) {
    ::testing::AssertionResult ended = e2e::waits_for_a_key_then_exits(session);
    if (!ended) return ended;
  } else {
    session.type(" ");
    std::optional<int> code = session.wait_exit();
    if (!code || *code != 0)
      return ::testing::AssertionFailure() << "the next run did not end well:\n"
                                           << session.describe();
  }
  if (!wait_group_gone(session.pid(), kGroupEnd))
    return ::testing::AssertionFailure() << "the next run's processes did not end";
  ::testing::AssertionResult terminal = terminal_as_found(session);
  if (!terminal) return terminal << "(after the next run)";

  const std::vector<std::string> ignored = {"result.txt"};
  const GameFiles after = road.now();
  const std::optional<std::string> met = e2e::read_bytes(met_file);
  const std::string left_settings = content_of(left, "user.txt");
  const std::string appended =
      content_of(left, "user.tmp") + rewritten_settings(left_settings, kNextCount);
  GameFiles want = road.before();
  std::optional<std::string> want_met = appended;
  switch (expected) {
    case NextRun::restores:
      break;
    case NextRun::backup_there:
    case NextRun::file_not_found:
      want = left;
      want_met.reset();
      break;
  }
  ::testing::AssertionResult files = same_files(want, after, ignored);
  if (!files) return files << "(after the next run)\n" << session.describe();
  // Only the changing game tells what it met.
  if (road.setup().game == Game::changing && met != want_met) {
    return ::testing::AssertionFailure()
           << "the next run's game met "
           << (met ? std::to_string(met->size()) + " bytes" : std::string("no user.txt"))
           << ", want "
           << (want_met ? std::to_string(want_met->size()) + " bytes" : std::string("no game"));
  }
  return ::testing::AssertionSuccess();
}

::testing::AssertionResult advice_after_a_power_cut_restores(
    CampaignRoad& road, const std::vector<std::string>& ignored) {
  const std::string copy = road.scratch() / "mended";
  fs::copy(road.work(), copy, fs::copy_options::recursive);
  // As the README says: the .bak files are the player's; what the run
  // left under their names goes first.
  GameFiles found = read_game_files(copy);
  if (has(found, "user.bak")) {
    run_shell(copy, "erase user.txt");
    run_shell(copy, "rename user.bak user.txt");
  }
  if (has(found, "param.bak")) {
    run_shell(copy, "erase param.dat");
    run_shell(copy, "rename param.bak param.dat");
  }
  if (has(found, "user.tmp")) run_shell(copy, "erase user.tmp");
  bool scores_protected = false;
  for (const auto& [name, file] : found) {
    if (is_score(name) && file.read_only && !find_file(road.before(), name)->read_only)
      scores_protected = true;
  }
  if (scores_protected) run_shell(copy, "attrib -r score*.dat");
  ::testing::AssertionResult mended = same_files(road.before(), read_game_files(copy), ignored);
  if (!mended) return mended << "(after the README's advice)";
  return ::testing::AssertionSuccess();
}

}  // namespace vballs::faults
