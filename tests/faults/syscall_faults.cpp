#include "tests/faults/syscall_faults.h"

#include <fstream>
#include <sstream>

namespace vballs::faults {

namespace fs = std::filesystem;

SyscallFaults::SyscallFaults(fs::path directory) : directory_(std::move(directory)) {}

fs::path SyscallFaults::library() { return VBALLS_FAULT_SHIM; }

SyscallFaults& SyscallFaults::log_calls() {
  entries_.push_back("VBALLS_FAULT_LOG=" + (directory_ / "log").string());
  return *this;
}

SyscallFaults& SyscallFaults::fail_fsync(int errno_value) {
  entries_.push_back("VBALLS_FAULT_FSYNC_ERRNO=" + std::to_string(errno_value));
  return *this;
}

SyscallFaults& SyscallFaults::without_renameat2() {
  entries_.push_back("VBALLS_FAULT_NO_RENAMEAT2=1");
  return *this;
}

SyscallFaults& SyscallFaults::hold(const std::string& call, const std::string& name, int nth) {
  entries_.push_back("VBALLS_FAULT_HOLD=" + call + ":" + name + ":" + std::to_string(nth));
  entries_.push_back("VBALLS_FAULT_PACE=" + directory_.string());
  holds_ = true;
  return *this;
}

std::vector<std::string> SyscallFaults::environment() const {
  if (entries_.empty()) return {};
  std::vector<std::string> all = entries_;
  all.push_back("LD_PRELOAD=" + library().string());
  return all;
}

bool SyscallFaults::wait_held(e2e::PtySession& session, std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (!fs::exists(directory_ / "held")) {
    if (!session.running() || std::chrono::steady_clock::now() >= deadline) return false;
    // The shim writes nothing on the screen to wake this.
    session.wait_until([](const e2e::VtermScreen&) { return false; }, std::chrono::milliseconds(2));
  }
  return true;
}

pid_t SyscallFaults::holder() const {
  std::ifstream in(directory_ / "held");
  std::string call;
  std::string name;
  pid_t pid = -1;
  in >> call >> name >> pid;
  return in ? pid : -1;
}

void SyscallFaults::go() { std::ofstream(directory_ / "go"); }

std::vector<std::string> SyscallFaults::log() const {
  std::vector<std::string> lines;
  std::ifstream in(directory_ / "log");
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

}  // namespace vballs::faults
