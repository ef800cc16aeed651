#include "shell/child_process.h"

#include <sys/wait.h>

#include <cerrno>

#include "platform/posix/keyboard_signals_ignored.h"

namespace vballs::shell {

ChildResult run_and_wait(const std::vector<std::string>& arguments, ChildOutput output) {
  std::vector<char*> argv;
  for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);

  ChildResult result;
  const posix::KeyboardSignalsIgnored ignored;
  const posix::SpawnedChild child =
      posix::spawn_child(argv.data(), posix::ChildSignals::keyboard_at_default, output);
  if (child.error != 0) {
    result.start_error = child.error;
    return result;
  }
  result.started = true;
  int status = 0;
  while (::waitpid(child.pid, &status, 0) < 0) {
    if (errno != EINTR) {
      result.exit_status = 1;
      return result;
    }
  }
  result.exit_status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return result;
}

}  // namespace vballs::shell
