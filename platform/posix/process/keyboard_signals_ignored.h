#pragma once

// While a program started from a terminal runs, the terminal's interrupt
// and quit keys (Ctrl+C, Ctrl+\) are the program's: its parent, in the same
// process group, ignores them until the program has returned, as system()
// does. Shared by the launcher and vballs-shell, with child_spawn.h, which
// puts the two back to their default in the program.

#include <signal.h>

namespace vballs::posix {

class KeyboardSignalsIgnored {
 public:
  KeyboardSignalsIgnored() {
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    ::sigaction(SIGINT, &ignore, &saved_interrupt_);
    ::sigaction(SIGQUIT, &ignore, &saved_quit_);
  }
  ~KeyboardSignalsIgnored() {
    ::sigaction(SIGINT, &saved_interrupt_, nullptr);
    ::sigaction(SIGQUIT, &saved_quit_, nullptr);
  }
  KeyboardSignalsIgnored(const KeyboardSignalsIgnored&) = delete;
  KeyboardSignalsIgnored& operator=(const KeyboardSignalsIgnored&) = delete;

 private:
  struct sigaction saved_interrupt_ {};
  struct sigaction saved_quit_ {};
};

}  // namespace vballs::posix
