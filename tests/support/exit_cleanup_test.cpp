// A test process ended from outside leaves nothing behind: the throwaway
// process of cleanup_subject.cpp, ended in each of the ways that ctest,
// `timeout`, a terminal and a user end a test, leaves no process of its
// making (its children, their children, its keeper) and no folder.

#include <dirent.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/child_process.h"
#include "tests/support/scratch_dir.h"
#include "tests/support/test_files.h"

namespace vballs::test_support {
namespace {

using Clock = std::chrono::steady_clock;
constexpr auto kPatience = std::chrono::seconds(20);

struct ProcessEntry {
  pid_t pid = 0;
  pid_t parent = 0;
  char state = '?';
};

// Every process as /proc shows it.
std::vector<ProcessEntry> process_table() {
  std::vector<ProcessEntry> table;
  DIR* proc = ::opendir("/proc");
  if (proc == nullptr) return table;
  while (const dirent* entry = ::readdir(proc)) {
    if (entry->d_name[0] < '1' || entry->d_name[0] > '9') continue;
    const std::string stat = read_file(std::string("/proc/") + entry->d_name + "/stat");
    const std::size_t close = stat.rfind(')');
    if (close == std::string::npos) continue;
    ProcessEntry process;
    process.pid = static_cast<pid_t>(std::atol(entry->d_name));
    std::istringstream(stat.substr(close + 1)) >> process.state >> process.parent;
    table.push_back(process);
  }
  ::closedir(proc);
  return table;
}

std::vector<pid_t> descendants_of(pid_t root) {
  const std::vector<ProcessEntry> table = process_table();
  std::vector<pid_t> found = {root};
  for (std::size_t at = 0; at < found.size(); ++at) {
    for (const ProcessEntry& process : table) {
      if (process.parent == found[at]) found.push_back(process.pid);
    }
  }
  found.erase(found.begin());
  return found;
}

// A zombie has ended: it does nothing and holds nothing but its entry.
bool alive(pid_t pid) {
  for (const ProcessEntry& process : process_table()) {
    if (process.pid == pid) return process.state != 'Z' && process.state != 'X';
  }
  return false;
}

struct Ending {
  const char* name;
  int signal;
  bool whole_tree;  // the signal to every process of the tree, as ctest's timeout sends it
};

const Ending kEndings[] = {
    {"Sigterm", SIGTERM, false},          // `timeout`, ctest's and make's polite end
    {"Sigint", SIGINT, false},            // Ctrl+C
    {"Sighup", SIGHUP, false},            // the terminal closed
    {"Sigkill", SIGKILL, false},          // kill -9 of the test alone
    {"SigkillOfTheTree", SIGKILL, true},  // ctest --timeout
};

class EndedFromOutside : public ::testing::TestWithParam<Ending> {};

TEST_P(EndedFromOutside, LeavesNoProcessAndNoFolder) {
  const Ending ending = GetParam();
  ScratchDir scratch("vballs-cleanup-test-");
  const std::string said = scratch / "subject.out";
  ChildProcess subject;
  ASSERT_TRUE(subject.start({.argv = {VBALLS_CLEANUP_SUBJECT}, .log = said})) << subject.failure();

  const auto deadline = Clock::now() + kPatience;
  std::string lines;
  while (lines.find("ready\n") == std::string::npos && subject.running()) {
    ASSERT_LT(Clock::now(), deadline) << "the subject did not get ready:\n" << lines;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    lines = read_file(said);
  }
  ASSERT_NE(lines.find("ready\n"), std::string::npos) << "the subject ended:\n" << lines;
  pid_t keeper = -1;
  std::vector<pid_t> children;
  std::string folder;
  std::istringstream said_lines(lines);
  for (std::string word; said_lines >> word;) {
    if (word == "keeper") said_lines >> keeper;
    if (word == "child") {
      pid_t child = -1;
      said_lines >> child;
      children.push_back(child);
    }
    if (word == "folder") said_lines >> folder;
  }
  ASSERT_GT(keeper, 0) << lines;
  ASSERT_EQ(children.size(), 4u) << lines;
  ASSERT_TRUE(exists(folder)) << lines;
  // The children's own children too: the shell's sleep, which the shell
  // starts in its own time, maybe after the subject said it was ready.
  std::vector<pid_t> tree = descendants_of(subject.pid());
  while (tree.size() <= children.size() && Clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    tree = descendants_of(subject.pid());
  }
  for (pid_t child : children) EXPECT_NE(std::find(tree.begin(), tree.end(), child), tree.end());
  EXPECT_GT(tree.size(), children.size());

  if (ending.whole_tree) {
    for (pid_t process : tree) ::kill(process, ending.signal);
  }
  ::kill(subject.pid(), ending.signal);
  const std::optional<int> status = subject.wait(kPatience);
  ASSERT_TRUE(status.has_value()) << "the subject goes on after " << ending.name;
  // It dies of the signal, as it would have without its cleanup.
  EXPECT_TRUE(WIFSIGNALED(*status) && WTERMSIG(*status) == ending.signal) << *status;

  std::vector<pid_t> left;
  for (;;) {
    left.clear();
    for (pid_t process : tree) {
      if (alive(process)) left.push_back(process);
    }
    if (alive(keeper)) left.push_back(keeper);
    if ((left.empty() && !exists(folder)) || Clock::now() > deadline) break;
    // An orphan's end wakes no descriptor of ours: look again soon.
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  std::ostringstream left_text;
  for (pid_t process : left) {
    std::string command = read_file("/proc/" + std::to_string(process) + "/cmdline");
    std::replace(command.begin(), command.end(), '\0', ' ');
    left_text << " " << process << " (" << command << ")";
  }
  EXPECT_TRUE(left.empty()) << "left running:" << left_text.str();
  EXPECT_FALSE(exists(folder)) << "left behind: " << folder;
}

INSTANTIATE_TEST_SUITE_P(Signals, EndedFromOutside, ::testing::ValuesIn(kEndings),
                         [](const ::testing::TestParamInfo<Ending>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
}  // namespace vballs::test_support
