#include "tests/faults/campaign_road.h"

#include <signal.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "tests/e2e/game_road.h"
#include "tests/e2e/launcher_checks.h"
#include "tests/faults/files_left.h"
#include "tests/faults/process_table.h"

namespace vballs::faults {

namespace fs = std::filesystem;
using e2e::kKeyGate;
using e2e::patience;
using e2e::read_game_files;

namespace {

// The player of an unprivileged road.
constexpr uid_t kNobody = 65534;

// What the launcher asks the terminal when it takes it back after a command.
constexpr std::string_view kCursorQuestion = "\x1b[6n";

std::size_t occurrences(const std::string& text, std::string_view part) {
  std::size_t count = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
    ++count;
  return count;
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

// Every run of the campaign leaves the orphans of its job to this process,
// which reaps them.
class Subreaper : public ::testing::Environment {
 public:
  void SetUp() override { become_subreaper(); }
};
[[maybe_unused]] ::testing::Environment* const kSubreaper =
    ::testing::AddGlobalTestEnvironment(new Subreaper);

}  // namespace

bool wait_for(PtySession& session, const std::function<bool()>& done,
              std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (!done()) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    session.wait_until([](const VtermScreen&) { return false; }, std::chrono::milliseconds(2));
  }
  return true;
}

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
  // What the run itself writes outside the game directory lies in a
  // directory of the player's.
  scratch_.subdir("player/game-hold");
  scratch_.subdir("home");
  if (setup_.unprivileged && ::geteuid() == 0) {
    ::chmod(scratch_.path().c_str(), 0711);
    for (const std::string& dir :
         {work_, scratch_ / "player", scratch_ / "player/game-hold", scratch_ / "home"}) {
      ::chown(dir.c_str(), kNobody, kNobody);
    }
    for (const fs::directory_entry& entry : fs::directory_iterator(work_)) {
      ::lchown(entry.path().c_str(), kNobody, kNobody);
    }
  } else if (setup_.player) {
    ::chmod(scratch_.path().c_str(), 0755);
    ::chown(scratch_.path().c_str(), setup_.player->uid, setup_.player->gid);
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(scratch_.path()))
      ::lchown(entry.path().c_str(), setup_.player->uid, setup_.player->gid);
  }
  before_ = read_game_files(work_);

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
  environment.push_back("VBALLS_FAULT_MET=" + (scratch_ / "player/met"));
  if (setup_.game_holds)
    environment.push_back("VBALLS_FAULT_GAME_HOLD=" + (scratch_ / "player/game-hold"));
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
      .home = home(),
      .comspec = comspec,
      .environment = environment,
      .unprivileged = setup_.unprivileged,
      .user = setup_.player ? std::optional(setup_.player->uid) : std::nullopt,
      .group = setup_.player ? setup_.player->gid : 0,
      .umask = setup_.umask,
      .answers_kitty_query = true,
  });
  return session_->start();
}

GameFiles CampaignRoad::now() const { return read_game_files(work_); }

std::optional<std::string> CampaignRoad::met() const {
  return e2e::read_bytes(scratch_ / "player/met");
}

CampaignRoad::Arrival CampaignRoad::arrival_at(Point point) {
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
      // The interpreter's end is not yet the launcher's taking the terminal
      // back, before which a break is the command's: its question for the
      // cursor, which it asks after each command, says it has.
      return look(
          [&] {
            return holders_.size() >= 3 && !alive(holders_[2]) &&
                   occurrences(s.terminal_output(), kCursorQuestion) >= 3;
          },
          never);
    case Moment::gate:
      return look([&] { return s.screen().find_row(kKeyGate) != 0; }, never);
    case Moment::game:
      return look([&] { return fs::exists(scratch_ / "player/game-hold/held"); }, never);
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
      // Root's file in the player's directory: the game removes it with
      // rm -f, which asks nothing.
      std::ofstream(scratch_ / "player/game-hold/go");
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
      const Arrival arrival = arrival_at(here);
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
      const Arrival arrival = arrival_at(here);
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

}  // namespace vballs::faults
