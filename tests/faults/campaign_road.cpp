#include "tests/faults/campaign_road.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <fstream>

#include "tests/e2e/game_road.h"
#include "tests/e2e/launcher_checks.h"
#include "tests/faults/process_table.h"

extern char** environ;

namespace vballs::faults {

namespace fs = std::filesystem;
using e2e::find_file;
using e2e::kKeyGate;
using e2e::patience;
using e2e::read_game_files;
using e2e::rewritten_settings;

namespace {

constexpr std::string_view kGameSettingsLine = "LEFT BY THE GAME\r\n";
constexpr std::string_view kGameParameters = "PARAMETERS LEFT BY THE GAME\r\n";

// How long a run's processes may take to end once it is over.
constexpr std::chrono::seconds kGroupEnd{10};

std::string content_of(const GameFiles& files, std::string_view name) {
  const GameFile* file = find_file(files, name);
  return file != nullptr ? file->content : std::string();
}

bool has(const GameFiles& files, std::string_view name) {
  return find_file(files, name) != nullptr;
}

bool is_score(const std::string& name) {
  return name.rfind("score", 0) == 0 && name.size() > 4 &&
         name.compare(name.size() - 4, 4, ".dat") == 0;
}

std::string listing(const GameFiles& files) {
  std::string out;
  for (const auto& [name, file] : files) {
    out += "  " + name + (file.read_only ? " (read-only)" : "") + ", " +
           std::to_string(file.content.size()) + " bytes\n";
  }
  return out;
}

// Whether a process of `member`'s session runs under `name`.
bool runs_in_session(pid_t member, std::string_view name) {
  const std::vector<ProcessInfo> all = processes();
  const auto found = std::find_if(
      all.begin(), all.end(), [&](const ProcessInfo& process) { return process.pid == member; });
  if (found == all.end()) return false;
  return std::any_of(all.begin(), all.end(), [&](const ProcessInfo& process) {
    return process.session == found->session && process.name == name && alive(process.pid);
  });
}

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

// Every run of the campaign leaves the orphans of its job to this process,
// which reaps them.
class Subreaper : public ::testing::Environment {
 public:
  void SetUp() override { become_subreaper(); }
};
[[maybe_unused]] ::testing::Environment* const kSubreaper =
    ::testing::AddGlobalTestEnvironment(new Subreaper);

}  // namespace

std::string name_of(Point point) {
  const std::string command = std::to_string(point.command);
  switch (point.moment) {
    case Moment::prompt:
      return "Prompt";
    case Moment::refusal:
      return "Refusal";
    case Moment::held_call:
      return "HeldCall";
    case Moment::before_command:
      return "BeforeCommand" + command;
    case Moment::after_command:
      return "AfterCommand" + command;
    case Moment::show:
      return "SoundShow";
    case Moment::gate:
      return "KeyGate";
    case Moment::game:
      return "Game";
    case Moment::dosbox_running:
      return "DosboxRunning";
    case Moment::game_report:
      return "GameReportWritten";
  }
  return "?";
}

CampaignRoad::CampaignRoad(RoadSetup setup)
    : setup_(setup),
      work_(scratch_.subdir("work")),
      faults_(scratch_.subdir("faults")),
      paced_(scratch_.subdir("pace")) {
  e2e::make_game_dir(work_);
  if (setup_.game == Game::changing) {
    const fs::path program = fs::path(work_) / "vortano.exe";
    fs::copy_file(VBALLS_FAULT_CHANGING_GAME, program, fs::copy_options::overwrite_existing);
    ::chmod(program.c_str(), 0755);
  }
  before_ = read_game_files(work_);
  scratch_.subdir("game-hold");

  if (setup_.interpreter == Interpreter::paced) {
    for (int command = 1; command <= 10; ++command) {
      points_.push_back({Moment::before_command, command});
      if (command == 5 && setup_.game_holds) points_.push_back({Moment::game});
      points_.push_back({Moment::after_command, command});
      if (command == 3) {
        points_.push_back({Moment::show});
        points_.push_back({Moment::gate});
      }
    }
  } else {
    points_.push_back({Moment::gate});
    if (setup_.game == Game::demo) {
      points_.push_back({Moment::dosbox_running});
      points_.push_back({Moment::game_report});
    } else if (setup_.game_holds) {
      points_.push_back({Moment::game});
    }
  }
}

CampaignRoad::~CampaignRoad() {
  if (session_ && session_->pid() > 0) {
    session_->signal_group(SIGKILL);
    session_->wait_exit();
    wait_group_gone(session_->pid(), kGroupEnd);
  }
}

PtySession& CampaignRoad::session() {
  if (!session_) start();
  return *session_;
}

bool CampaignRoad::start() {
  if (session_) return true;
  std::vector<std::string> environment = faults_.environment();
  environment.push_back("VBALLS_FAULT_MET=" + (scratch_ / "met"));
  if (setup_.game_holds)
    environment.push_back("VBALLS_FAULT_GAME_HOLD=" + (scratch_ / "game-hold"));
  std::optional<std::string> comspec;
  if (setup_.interpreter == Interpreter::paced) {
    environment.push_back(paced_.environment());
    environment.push_back(PacedCommands::holding_after());
    comspec = PacedCommands::interpreter().string();
  } else {
    comspec = e2e::vballs_shell_program().string();
  }
  // What the faults have to hold comes where the setup says.
  if (faults_.holds()) {
    const auto gate = std::find(points_.begin(), points_.end(), Point{Moment::gate});
    points_.insert(setup_.held_call_after_gate ? gate + 1 : points_.begin(), {Moment::held_call});
  }
  session_ = std::make_unique<PtySession>(e2e::SessionOptions{
      .working_dir = work_,
      .home = scratch_.subdir("home"),
      .comspec = comspec,
      .environment = environment,
      .answers_kitty_query = true,
  });
  return session_->start();
}

GameFiles CampaignRoad::now() const { return read_game_files(work_); }

std::optional<std::string> CampaignRoad::met() const { return e2e::read_bytes(scratch_ / "met"); }

CampaignRoad::Arrival CampaignRoad::wait_for(Point point) {
  PtySession& s = *session_;
  const auto deadline = std::chrono::steady_clock::now() + patience();
  const auto look = [&](auto&& reached, auto&& not_coming) {
    for (;;) {
      if (reached()) return Arrival::reached;
      if (not_coming() || !s.running()) return Arrival::not_coming;
      if (std::chrono::steady_clock::now() >= deadline) return Arrival::timed_out;
      // What is looked for wakes no descriptor of ours: look again after a
      // short read of the output.
      s.wait_until([](const VtermScreen&) { return false; }, std::chrono::milliseconds(2));
    }
  };
  const auto never = [] { return false; };
  const std::size_t command = static_cast<std::size_t>(point.command);
  switch (point.moment) {
    case Moment::held_call:
      return look([&] { return fs::exists(scratch_ / "faults/held"); }, never);
    case Moment::before_command:
      return look(
          [&] {
            if (paced_.started() < command) return false;
            if (holders_.size() < command) holders_.push_back(paced_.holder());
            return true;
          },
          never);
    case Moment::after_command:
      // A stand-in that a signal ended before it ran its command never
      // comes to hold after it.
      return look([&] { return paced_.has_finished(e2e::whole_road_commands()[command - 1]); },
                  [&] { return holders_.size() >= command && !alive(holders_[command - 1]); });
    case Moment::show:
      return look([&] { return holders_.size() >= 3 && !alive(holders_[2]); }, never);
    case Moment::gate:
      return look([&] { return s.screen().find_row(kKeyGate) != 0; }, never);
    case Moment::game:
      return look([&] { return fs::exists(scratch_ / "game-hold/held"); }, never);
    case Moment::dosbox_running:
      return look([&] { return runs_in_session(s.pid(), "dosbox"); }, never);
    case Moment::game_report:
      return look([&] { return has(read_game_files(work_), "result.txt"); }, never);
    case Moment::prompt:
    case Moment::refusal:
      break;
  }
  return Arrival::not_coming;
}

void CampaignRoad::pass(Point point) {
  switch (point.moment) {
    case Moment::held_call:
      faults_.go();
      break;
    case Moment::before_command:
    case Moment::after_command:
      // A stand-in that a signal has ended takes no go, and the next one
      // must not find it.
      if (alive(holders_[static_cast<std::size_t>(point.command) - 1])) paced_.go();
      break;
    case Moment::gate:
      session_->type(" ");
      break;
    case Moment::game:
      std::ofstream(scratch_ / "game-hold/go");
      break;
    default:
      break;
  }
}

::testing::AssertionResult CampaignRoad::type_the_count() {
  if (!start()) return ::testing::AssertionFailure() << session_->describe();
  if (count_typed_) return ::testing::AssertionSuccess();
  PtySession& s = *session_;
  if (!s.wait_until(e2e::shows_title_and_prompt))
    return ::testing::AssertionFailure() << "no prompt:\n" << s.describe();
  s.type(std::string(kCount) + "\r");
  count_typed_ = true;
  return ::testing::AssertionSuccess();
}

::testing::AssertionResult CampaignRoad::reach(Point point) {
  if (!start()) return ::testing::AssertionFailure() << session_->describe();
  PtySession& s = *session_;
  if (point.moment == Moment::prompt || point.moment == Moment::refusal) {
    if (!s.wait_until(e2e::shows_title_and_prompt))
      return ::testing::AssertionFailure() << "no prompt:\n" << s.describe();
    s.type(point.moment == Moment::prompt ? "12" : "256\r");
    const bool shown = point.moment == Moment::prompt
                           ? s.wait_until([](const VtermScreen& screen) {
                               return screen.text(12, 39, 40) == "12";
                             })
                           : s.wait_for_text("Press <enter> to continue...");
    if (!shown) return ::testing::AssertionFailure() << name_of(point) << ":\n" << s.describe();
    return ::testing::AssertionSuccess();
  }
  if (::testing::AssertionResult typed = type_the_count(); !typed) return typed;
  for (; next_ < points_.size(); ++next_) {
    const Point here = points_[next_];
    if (!at_next_) {
      const Arrival arrival = wait_for(here);
      if (arrival == Arrival::timed_out)
        return ::testing::AssertionFailure() << name_of(here) << " never came:\n" << s.describe();
      if (arrival == Arrival::not_coming) {
        if (here == point)
          return ::testing::AssertionFailure() << name_of(here) << " cannot come:\n"
                                               << s.describe();
        continue;
      }
    }
    at_next_ = true;
    if (here == point) return ::testing::AssertionSuccess();
    pass(here);
    at_next_ = false;
  }
  return ::testing::AssertionFailure() << "the run went past " << name_of(point) << ":\n"
                                       << s.describe();
}

::testing::AssertionResult CampaignRoad::finish() {
  if (::testing::AssertionResult typed = type_the_count(); !typed) return typed;
  PtySession& s = *session_;
  for (; next_ < points_.size() && s.running(); ++next_) {
    const Point here = points_[next_];
    if (!at_next_) {
      const Arrival arrival = wait_for(here);
      if (arrival == Arrival::timed_out)
        return ::testing::AssertionFailure() << name_of(here) << " never came:\n" << s.describe();
      if (arrival == Arrival::not_coming) continue;
    }
    pass(here);
    at_next_ = false;
  }
  if (!wait_end()) return ::testing::AssertionFailure() << "still running:\n" << s.describe();
  return ::testing::AssertionSuccess();
}

void CampaignRoad::send(int signal, bool whole_group) {
  if (whole_group) {
    session_->signal_group(signal);
  } else {
    session_->send_signal(signal);
  }
}

std::optional<int> CampaignRoad::wait_end() {
  std::optional<int> code = session_->wait_exit();
  if (code && !wait_group_gone(session_->pid(), kGroupEnd)) return std::nullopt;
  return code;
}

Reached after_commands(int done) {
  static constexpr Reached kRows[] = {
      Reached::copied,
      Reached::user_saved,
      Reached::settings_installed,
      Reached::swapped,
      Reached::scores_protected,
      Reached::played,
      Reached::scores_unprotected,
      Reached::settings_erased,
      Reached::settings_restored,
      Reached::parameters_erased,
      Reached::restored,
  };
  return kRows[done];
}

GameFiles files_left(const GameFiles& before, Reached row, std::string_view count,
                     const std::string& tmp) {
  const std::string settings = content_of(before, "user.txt");
  const std::string parameters = content_of(before, "param.dat");
  const std::string rewritten = rewritten_settings(settings, count);
  GameFiles files = before;
  const auto put = [&](const std::string& name, std::string content) {
    files[name] = GameFile{std::move(content), false};
  };
  const auto scores_read_only = [&](bool read_only) {
    for (auto& [name, file] : files) {
      if (is_score(name)) file.read_only = read_only || find_file(before, name)->read_only;
    }
  };
  const int step = static_cast<int>(row);
  if (row == Reached::copying) put("user.tmp", tmp);
  if (row == Reached::copied) put("user.tmp", rewritten);
  if (row == Reached::user_saved) {
    files.erase("user.txt");
    put("user.tmp", rewritten);
    put("user.bak", settings);
  }
  if (step >= static_cast<int>(Reached::settings_installed)) {
    put("user.txt", rewritten);
    put("user.bak", settings);
  }
  if (step >= static_cast<int>(Reached::swapped)) {
    files.erase("param.dat");
    put("param.bak", parameters);
  }
  if (step >= static_cast<int>(Reached::scores_protected)) scores_read_only(true);
  if (step >= static_cast<int>(Reached::played)) {
    put("user.txt", rewritten + std::string(kGameSettingsLine));
    put("param.dat", std::string(kGameParameters));
  }
  if (step >= static_cast<int>(Reached::scores_unprotected)) scores_read_only(false);
  if (step >= static_cast<int>(Reached::settings_erased)) files.erase("user.txt");
  if (step >= static_cast<int>(Reached::settings_restored)) {
    put("user.txt", settings);
    files.erase("user.bak");
  }
  if (step >= static_cast<int>(Reached::parameters_erased)) files.erase("param.dat");
  if (step >= static_cast<int>(Reached::restored)) {
    put("param.dat", parameters);
    files.erase("param.bak");
  }
  return files;
}

::testing::AssertionResult same_files(const GameFiles& want, const GameFiles& got,
                                      const std::vector<std::string>& ignored) {
  const auto left_out = [&](const std::string& name) {
    return std::find(ignored.begin(), ignored.end(), name) != ignored.end();
  };
  std::string faults;
  for (const auto& [name, file] : want) {
    if (left_out(name)) continue;
    const GameFile* now = find_file(got, name);
    if (now == nullptr) {
      faults += name + " is missing\n";
      continue;
    }
    if (now->content != file.content) {
      faults += name + " holds other bytes (" + std::to_string(now->content.size()) +
                " bytes, want " + std::to_string(file.content.size()) + ")\n";
    }
    if (now->read_only != file.read_only)
      faults += name + (file.read_only ? " must be read-only\n" : " must be writable\n");
  }
  for (const auto& [name, file] : got) {
    if (!left_out(name) && find_file(want, name) == nullptr) faults += name + " must be absent\n";
  }
  if (faults.empty()) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << faults << "the files:\n" << listing(got);
}

::testing::AssertionResult keeps_the_players_files(const GameFiles& before, const GameFiles& left) {
  std::string faults;
  for (const auto& [kept, saved] :
       {std::pair{"user.txt", "user.bak"}, {"param.dat", "param.bak"}}) {
    const std::string original = content_of(before, kept);
    const bool found = (has(left, kept) && content_of(left, kept) == original) ||
                       (has(left, saved) && content_of(left, saved) == original);
    if (!found)
      faults +=
          std::string("the player's ") + kept + " is in neither " + kept + " nor " + saved + "\n";
  }
  if (faults.empty()) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << faults << "the files:\n" << listing(left);
}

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
    case Reached::user_saved:
    case Reached::settings_erased:
      return NextRun::file_not_found;
    case Reached::settings_installed:
    case Reached::swapped:
    case Reached::scores_protected:
    case Reached::played:
    case Reached::scores_unprotected:
      return NextRun::restores_leaving_tmp;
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
  const std::string kReport = "File not found in line 1 ";
  if (!session.wait_until([&](const VtermScreen& s) {
        return s.find_row(kKeyGate) != 0 || s.find_row(kReport) != 0;
      })) {
    return ::testing::AssertionFailure() << "the next run stuck:\n" << session.describe();
  }
  const bool not_found = session.screen().find_row(kReport) != 0;
  if (not_found != (expected == NextRun::file_not_found)) {
    return ::testing::AssertionFailure()
           << (not_found ? "the next run found no user.txt:\n" : "the next run went on:\n")
           << session.describe();
  }
  if (not_found) {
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
    case NextRun::restores_leaving_tmp:
      want["user.tmp"] = GameFile{appended, false};
      want_met = left_settings;
      break;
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
