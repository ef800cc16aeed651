// What the run writes reaches the disk before it is built on: the rewritten
// settings file is synced at its close, before the first rename is handed
// over (a power cut must not leave an empty user.txt behind a rename that
// made it to the disk), and each rename of vballs-shell's is synced in its
// directory before the command returns and the next one, or the game,
// builds on it. Shown through the preloaded shim, which logs the calls in
// the order they come, and fails them.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "tests/e2e/launcher_checks.h"
#include "tests/faults/after_the_end.h"
#include "tests/support/test_files.h"

extern char** environ;

namespace vballs::faults {
namespace {

namespace fs = std::filesystem;

std::string last_component(std::string_view path) {
  const std::size_t slash = path.rfind('/');
  return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

// A logged call: its name and its paths' last components.
struct Call {
  std::string name;
  std::string first;
  std::string second;
  std::string whole;  // the line
};

std::vector<Call> calls_of(const std::vector<std::string>& log) {
  std::vector<Call> calls;
  for (const std::string& line : log) {
    Call call;
    call.whole = line;
    std::istringstream words(line);
    std::string first;
    std::string second;
    words >> call.name >> first >> second;
    call.first = last_component(first);
    call.second = last_component(second);
    calls.push_back(call);
  }
  return calls;
}

bool is_change(const Call& call) {
  return call.name == "renameat2" || call.name == "link" || call.name == "unlink";
}

// For each rename of `renames` (from, to) in its order: the call that made
// it (renameat2, or the unlink after the fallback's link) is followed by a
// sync of `directory` before anything else changes a name. One line per
// rename that is not; empty when all are.
std::string unsynced_renames(const std::vector<Call>& calls,
                             const std::vector<std::pair<std::string, std::string>>& renames,
                             const std::string& directory, bool by_link) {
  std::string faults;
  std::size_t at = 0;
  for (const auto& [from, to] : renames) {
    std::size_t done = calls.size();
    for (std::size_t i = at; i < calls.size(); ++i) {
      const Call& c = calls[i];
      const bool made = by_link ? (c.name == "unlink" && c.first == from && i > 0 &&
                                   calls[i - 1].name == "link" && calls[i - 1].second == to)
                                : (c.name == "renameat2" && c.first == from && c.second == to);
      if (made) {
        done = i;
        break;
      }
    }
    if (done == calls.size()) {
      faults += "rename " + from + " " + to + ": not made\n";
      continue;
    }
    bool synced = false;
    for (std::size_t i = done + 1; i < calls.size() && !is_change(calls[i]); ++i) {
      if (calls[i].name == "fsync" && calls[i].whole == "fsync " + directory) synced = true;
    }
    if (!synced) faults += "rename " + from + " " + to + ": the directory not synced after it\n";
    at = done + 1;
  }
  return faults;
}

std::string log_text(const std::vector<std::string>& log) {
  std::string text;
  for (const std::string& line : log) text += "  " + line + "\n";
  return text;
}

// vballs-shell's own rename, both ways it can go.
TEST(Durability, VballsShellsRenameIsSyncedInItsDirectory) {
  for (const bool by_link : {false, true}) {
    SCOPED_TRACE(by_link ? "link then unlink" : "renameat2");
    ScratchDir scratch;
    const std::string work = fs::canonical(scratch.subdir("work")).string();
    test_support::write_file(work + "/user.txt", "A");
    SyscallFaults faults(scratch.subdir("faults"));
    faults.log_calls();
    if (by_link) faults.without_renameat2();
    std::vector<std::string> entries(
        environ, environ + [] {
          std::size_t n = 0;
          while (environ[n] != nullptr) ++n;
          return n;
        }());
    for (const std::string& entry : faults.environment()) entries.push_back(entry);
    std::vector<char*> envp;
    for (std::string& entry : entries) envp.push_back(entry.data());
    envp.push_back(nullptr);
    std::string program = e2e::vballs_shell_program().string();
    std::string switch_c = "/C";
    std::string line = "rename user.txt user.bak";
    char* argv[] = {program.data(), switch_c.data(), line.data(), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addchdir_np(&actions, work.c_str());
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    pid_t pid = -1;
    ASSERT_EQ(::posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, envp.data()), 0);
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    EXPECT_TRUE(test_support::exists(work + "/user.bak"));
    const std::vector<std::string> log = faults.log();
    EXPECT_EQ(unsynced_renames(calls_of(log), {{"user.txt", "user.bak"}}, work, by_link), "")
        << log_text(log);
  }
}

// The whole road: the rewrite synced before the first rename, each of the
// road's five renames synced before the next command.
TEST(Durability, TheRoadsWritesReachTheDiskBeforeTheyAreBuiltOn) {
  for (const bool by_link : {false, true}) {
    SCOPED_TRACE(by_link ? "link then unlink" : "renameat2");
    CampaignRoad road({.interpreter = Interpreter::shell});
    road.faults().log_calls();
    if (by_link) road.faults().without_renameat2();
    ASSERT_TRUE(road.finish());
    EXPECT_TRUE(same_files(road.before(), road.now()));

    const std::vector<std::string> log = road.faults().log();
    const std::vector<Call> calls = calls_of(log);
    const std::string work = fs::canonical(road.work()).string();
    std::size_t synced = calls.size();
    std::size_t first_change = calls.size();
    for (std::size_t i = 0; i < calls.size(); ++i) {
      if (calls[i].whole == "fsync " + work + "/user.tmp" && synced == calls.size()) synced = i;
      if (is_change(calls[i]) && first_change == calls.size()) first_change = i;
    }
    EXPECT_LT(synced, first_change) << "user.tmp is not synced before the first rename\n"
                                    << log_text(log);
    EXPECT_EQ(unsynced_renames(calls,
                               {{"user.txt", "user.bak"},
                                {"user.tmp", "user.txt"},
                                {"param.dat", "param.bak"},
                                {"user.bak", "user.txt"},
                                {"param.bak", "param.dat"}},
                               work, by_link),
              "")
        << log_text(log);
  }
}

// The sync that fails is the disk's failure: the run ends at the close with
// the error report, before any rename; user.tmp keeps what was written.
TEST(Durability, ASyncThatFailsAtTheCloseIsADeviceError) {
  CampaignRoad road({.interpreter = Interpreter::shell});
  road.faults().fail_fsync(EIO);
  ASSERT_TRUE(road.type_the_count());
  PtySession& session = road.session();
  ASSERT_TRUE(session.wait_for_text("Device I/O error")) << session.describe();
  const int row = session.screen().find_row("Device I/O error");
  EXPECT_TRUE(e2e::is_report_line(session.screen().trimmed_row(row), "Device I/O error", 100))
      << session.describe();
  ASSERT_TRUE(e2e::waits_for_a_key_then_exits(session));
  ASSERT_TRUE(road.wait_end().has_value());
  EXPECT_TRUE(same_files(files_left(road.before(), Reached::copied, kCount), road.now()));
  EXPECT_TRUE(terminal_as_found(session));
}

}  // namespace
}  // namespace vballs::faults
