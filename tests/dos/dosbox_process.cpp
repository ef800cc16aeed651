#include "tests/dos/dosbox_process.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <sstream>

#include "tests/support/scratch_dir.h"
#include "tests/support/test_files.h"

extern char** environ;

namespace vballs::dos_test {
namespace {

// Quick to start and to end, 1:1 pixels in a window, the emulated machine
// as fast as the host allows (the PIT keeps emulated time whatever the speed).
constexpr const char* kBaseSettings[] = {
    "[sdl]", "output=surface", "[render]", "scaler=none", "frameskip=0", "[cpu]", "cycles=max",
};

std::string quoted(const std::string& text) { return "\"" + text + "\""; }

}  // namespace

DosboxProcess::DosboxProcess(DosboxOptions options) : options_(std::move(options)) {}

DosboxProcess::~DosboxProcess() {
  if (pid_ > 0 && !status_) {
    ::kill(pid_, SIGKILL);
    int status = 0;
    ::waitpid(pid_, &status, 0);
  }
  if (pid_fd_ >= 0) ::close(pid_fd_);
}

bool DosboxProcess::start() {
  fs::create_directories(options_.home);
  fs::path settings = options_.home / "vballs-test.conf";
  {
    std::ofstream out(settings);
    for (const char* line : kBaseSettings) out << line << "\n";
    for (const std::string& line : options_.settings) out << line << "\n";
  }
  log_ = options_.home / "dosbox.log";

  argv_ = {"dosbox",      "-conf", settings.string(),
           "-noautoexec", "-c",    "MOUNT C " + quoted(options_.drive_c.string()),
           "-c",          "C:"};
  for (const std::string& command : options_.commands) {
    argv_.push_back("-c");
    argv_.push_back(command);
  }
  argv_.push_back("-c");
  argv_.push_back("EXIT");

  std::vector<std::string> env = {"HOME=" + options_.home.string()};
  if (options_.display.empty()) {
    env.push_back("SDL_VIDEODRIVER=dummy");
  } else {
    env.push_back("SDL_VIDEODRIVER=x11");
    env.push_back("DISPLAY=" + options_.display);
  }
  if (options_.audio_file) {
    env.push_back("SDL_AUDIODRIVER=disk");
    env.push_back("SDL_DISKAUDIOFILE=" + options_.audio_file->string());
    // The delay that comes nearest to DOSBox's own pace (docs/dosbox.md).
    env.push_back("SDL_DISKAUDIODELAY=21");
  } else {
    env.push_back("SDL_AUDIODRIVER=dummy");
  }
  for (char** e = environ; *e != nullptr; ++e) {
    std::string_view entry(*e);
    if (entry.starts_with("HOME=") || entry.starts_with("SDL_") || entry.starts_with("DISPLAY=")) {
      continue;
    }
    env.emplace_back(entry);
  }

  std::vector<char*> argv;
  for (std::string& a : argv_) argv.push_back(a.data());
  argv.push_back(nullptr);
  std::vector<char*> envp;
  for (std::string& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, log_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  int failed = posix_spawnp(&pid_, "dosbox", &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  if (failed != 0) {
    failure_ = "dosbox cannot be started: " + std::string(std::strerror(failed));
    pid_ = -1;
    return false;
  }
  pid_fd_ = static_cast<int>(::syscall(SYS_pidfd_open, pid_, 0));
  return true;
}

bool DosboxProcess::running() {
  if (pid_ <= 0 || status_) return false;
  int status = 0;
  if (::waitpid(pid_, &status, WNOHANG) == pid_) {
    status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return false;
  }
  return true;
}

std::optional<int> DosboxProcess::wait_exit(std::chrono::milliseconds timeout) {
  auto deadline = std::chrono::steady_clock::now() + timeout;
  while (running()) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return std::nullopt;
    if (pid_fd_ >= 0) {
      pollfd p{pid_fd_, POLLIN, 0};
      ::poll(&p, 1, static_cast<int>(left.count()));
    } else {
      // Without a pidfd the end is noticed by looking again every 10 ms.
      ::usleep(10000);
    }
  }
  return status_;
}

std::string DosboxProcess::describe() const {
  std::ostringstream out;
  out << "DOSBox:";
  for (const std::string& a : argv_) out << " " << quoted(a);
  out << "\n";
  if (!failure_.empty()) out << failure_ << "\n";
  if (status_) out << "exit status " << *status_ << "\n";
  out << "its output:\n" << test_support::read_file(log_.string());
  return out.str();
}

::testing::AssertionResult run_dosbox(const DosboxOptions& options,
                                      std::chrono::milliseconds timeout) {
  DosboxProcess dosbox(options);
  if (!dosbox.start()) return ::testing::AssertionFailure() << dosbox.describe();
  std::optional<int> status = dosbox.wait_exit(timeout);
  if (!status) {
    return ::testing::AssertionFailure() << "still running after " << timeout.count() << " ms\n"
                                         << dosbox.describe();
  }
  if (*status != 0) return ::testing::AssertionFailure() << dosbox.describe();
  return ::testing::AssertionSuccess();
}

}  // namespace vballs::dos_test
