#include "tests/faults/process_table.h"

#include <dirent.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

#include "tests/support/exit_cleanup.h"

namespace vballs::faults {
namespace {

std::string read_text(const std::string& file) {
  std::ifstream in(file);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// /proc/PID/stat: "pid (name) state parent group session ...", the name in
// parentheses and possibly holding spaces and parentheses itself.
bool parse_stat(const std::string& stat, ProcessInfo& info) {
  const std::size_t open = stat.find('(');
  const std::size_t close = stat.rfind(')');
  if (open == std::string::npos || close == std::string::npos || close < open) return false;
  info.pid = static_cast<pid_t>(std::strtol(stat.c_str(), nullptr, 10));
  info.name = stat.substr(open + 1, close - open - 1);
  std::istringstream rest(stat.substr(close + 1));
  long parent = 0;
  long group = 0;
  long session = 0;
  if (!(rest >> info.state >> parent >> group >> session)) return false;
  info.parent = static_cast<pid_t>(parent);
  info.group = static_cast<pid_t>(group);
  info.session = static_cast<pid_t>(session);
  return true;
}

}  // namespace

std::vector<ProcessInfo> processes() {
  std::vector<ProcessInfo> found;
  DIR* proc = ::opendir("/proc");
  if (proc == nullptr) return found;
  while (const dirent* entry = ::readdir(proc)) {
    if (entry->d_name[0] < '0' || entry->d_name[0] > '9') continue;
    ProcessInfo info;
    if (parse_stat(read_text(std::string("/proc/") + entry->d_name + "/stat"), info))
      found.push_back(info);
  }
  ::closedir(proc);
  return found;
}

bool alive(pid_t pid) {
  ProcessInfo info;
  if (!parse_stat(read_text("/proc/" + std::to_string(pid) + "/stat"), info)) return false;
  return info.state != 'Z' && info.state != 'X';
}

void become_subreaper() {
  // The keeper of the test's scratch folders must leave our tree first: an
  // orphan of ours would come back to us, and die with us.
  test_support::start_cleanup_keeper();
  ::prctl(PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0);
}

bool wait_group_gone(pid_t group, std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    int status = 0;
    while (::waitpid(-group, &status, WNOHANG) > 0) {
    }
    bool any = false;
    for (const ProcessInfo& process : processes()) {
      if (process.group == group && process.state != 'Z' && process.state != 'X') any = true;
    }
    if (!any) return true;
    if (std::chrono::steady_clock::now() >= deadline) return false;
    // A process's end wakes no descriptor of ours: look again soon.
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
}

bool signal_pending(pid_t pid, int signal) {
  std::istringstream status(read_text("/proc/" + std::to_string(pid) + "/status"));
  const unsigned long long bit = 1ULL << (signal - 1);
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("SigPnd:", 0) == 0 || line.rfind("ShdPnd:", 0) == 0) {
      if ((std::strtoull(line.c_str() + 7, nullptr, 16) & bit) != 0) return true;
    }
  }
  return false;
}

}  // namespace vballs::faults
