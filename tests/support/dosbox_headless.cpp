#include "tests/support/dosbox_headless.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <string_view>
#include <vector>

#include "tests/support/scratch_dir.h"
#include "tests/support/test_files.h"

extern char** environ;

namespace vballs::test_support {

namespace {

using Clock = std::chrono::steady_clock;

// Waits for `pid` to end until `deadline`; its status, or none (then it is
// killed and reaped).
bool wait_for_end(pid_t pid, Clock::time_point deadline, int& status) {
  const int pid_fd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
  for (;;) {
    const pid_t r = ::waitpid(pid, &status, WNOHANG);
    if (r == pid || (r < 0 && errno != EINTR)) break;
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    if (left.count() <= 0) {
      ::kill(pid, SIGKILL);
      while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
      }
      if (pid_fd >= 0) ::close(pid_fd);
      return false;
    }
    if (pid_fd >= 0) {
      pollfd end{pid_fd, POLLIN, 0};
      ::poll(&end, 1, static_cast<int>(left.count()));
    } else {
      // Without a pidfd, a process's end has no descriptor to block on.
      ::usleep(20000);
    }
  }
  if (pid_fd >= 0) ::close(pid_fd);
  return true;
}

std::string probe() {
  const ScratchDir scratch("vballs-dosbox-probe-");
  std::vector<std::string> entries = {"HOME=" + scratch.subdir("home"), "SDL_VIDEODRIVER=dummy",
                                      "SDL_AUDIODRIVER=dummy"};
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string_view entry(*e);
    if (!entry.starts_with("HOME=") && !entry.starts_with("SDL_")) entries.emplace_back(entry);
  }
  std::vector<char*> envp;
  for (std::string& entry : entries) envp.push_back(entry.data());
  envp.push_back(nullptr);
  std::string arguments[] = {"dosbox", "-noautoexec", "-c", "exit"};
  std::vector<char*> argv;
  for (std::string& argument : arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);
  const std::string log = scratch / "dosbox.log";

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  pid_t pid = -1;
  const int failed = posix_spawnp(&pid, "dosbox", &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  if (failed != 0) {
    return "DOSBox is not installed (apt-get install dosbox): dosbox cannot be run: " +
           std::string(std::strerror(failed));
  }
  int status = 0;
  if (!wait_for_end(pid, Clock::now() + std::chrono::seconds(30), status)) {
    return "DOSBox did not end within 30 s headless";
  }
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    return "DOSBox does not start headless here:\n" + read_file(log);
  }
  return "";
}

}  // namespace

const std::string& why_dosbox_cannot_run() {
  static const std::string why = probe();
  return why;
}

}  // namespace vballs::test_support
