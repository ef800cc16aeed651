#include "platform/posix/process/interpreter.h"

#include <poll.h>
#include <sys/pidfd.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>

#include "platform/posix/dos_errors.h"
#include "platform/posix/process/child_spawn.h"
#include "platform/posix/process/keyboard_signals_ignored.h"
#include "platform/posix/terminal/terminal_signals.h"

namespace vballs::posix {
namespace {

constexpr std::string_view kShellName = "vballs-shell";

// An end from outside that the host passes on to the command: the
// interpreter gets the same signal, once, and the run waits for it to end
// (vballs-shell passes it on to the game in turn).
class EndPassedOn {
 public:
  explicit EndPassedOn(pid_t child) : child_(child) {}
  void pass_if_asked() {
    const int sig = noted_outside_end();
    if (passed_ || sig == 0 || !outside_end_passed_on()) return;
    ::kill(child_, sig);
    passed_ = true;
  }

 private:
  pid_t child_;
  bool passed_ = false;
};

// The outcome is not looked at: only the wait matters. The terminal's
// signals are let in meanwhile, so that a stop or an end while the game
// runs is handled at once, as in any other wait: through ppoll on the
// child's pidfd with the waiting mask, or, where that cannot be had,
// around waitpid (which the handlers' SA_RESTART resumes: an end is then
// passed on only if it came before).
void wait_for(pid_t child) {
  EndPassedOn end(child);
  end.pass_if_asked();
  bool polled = false;
  const int pidfd = ::pidfd_open(child, 0);
  if (pidfd >= 0) {
    pollfd exited{pidfd, POLLIN, 0};
    int ready = 0;
    do {
      ready = ::ppoll(&exited, 1, nullptr, waiting_signal_mask());
      end.pass_if_asked();
    } while (ready < 0 && errno == EINTR);
    polled = ready > 0;
    ::close(pidfd);
  }
  std::optional<TerminalSignalsLetIn> signals;
  if (!polled) signals.emplace();
  int status = 0;
  while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
}

}  // namespace

std::string default_interpreter_path() {
  std::error_code error;
  std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
  if (!error && !self.empty()) return (self.parent_path() / kShellName).string();
  // Without our own path, look on PATH, in absolute entries only: a bare
  // name would run whatever the game directory holds under that name.
  const char* path = std::getenv("PATH");
  std::string_view entries = path != nullptr ? path : "";
  while (!entries.empty()) {
    std::size_t colon = entries.find(':');
    std::string_view entry = entries.substr(0, colon);
    entries = colon == std::string_view::npos ? std::string_view() : entries.substr(colon + 1);
    if (entry.empty() || entry.front() != '/') continue;
    std::string candidate = (std::filesystem::path(entry) / kShellName).string();
    if (::access(candidate.c_str(), X_OK) == 0) return candidate;
  }
  return {};  // none: starting it gives "Illegal function call"
}

RunError start_interpreter_and_wait(std::string_view interpreter, std::string_view command_line) {
  // An argument cannot hold a NUL: such a line could not reach the
  // interpreter unchanged.
  if (interpreter.empty() || interpreter.find('\0') != std::string_view::npos ||
      command_line.find('\0') != std::string_view::npos) {
    return RunError::illegal_function_call;
  }
  std::string program(interpreter);
  std::string switch_c = "/C";
  std::string line(command_line);
  // Started directly, no shell between: the line is one argument, as the
  // DOS command tail is one text.
  char* argv[] = {program.data(), switch_c.data(), line.data(), nullptr};

  KeyboardSignalsIgnored keyboard_signals;
  // As a fresh program: the launcher's ignored and blocked signals are its
  // own.
  const SpawnedChild child =
      spawn_child(argv, ChildSignals::fresh, ChildOutput::shared, &signals_found_ignored());
  if (child.error != 0) return start_error_of(child.error);
  wait_for(child.pid);
  return RunError::none;
}

}  // namespace vballs::posix
