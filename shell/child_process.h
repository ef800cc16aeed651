#pragma once

// Starting a program and waiting for it, the interpreter standing aside:
// the program shares the terminal, the directory and the environment, and
// while it runs the interpreter ignores the terminal's interrupt and quit
// keys (the program gets them), so that the interpreter is there to return
// when the program ends.

#include <string>
#include <vector>

#include "platform/posix/process/child_spawn.h"

namespace vballs::shell {

struct ChildResult {
  bool started = false;
  int start_error = 0;  // errno when not started
  int exit_status = 0;  // 128 + the signal's number when a signal ended it
};

using posix::ChildOutput;

// `arguments[0]` is the path of the program. With ChildOutput::discarded its
// standard output and error go to /dev/null. It finds the keyboard's
// signals at their default and the others as this process has them
// (posix::ChildSignals::keyboard_at_default). A SIGTERM or SIGHUP to the
// interpreter meanwhile is passed on to the program, and once the program
// has ended the interpreter ends by it.
ChildResult run_and_wait(const std::vector<std::string>& arguments,
                         ChildOutput output = ChildOutput::shared);

}  // namespace vballs::shell
