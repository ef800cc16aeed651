// A throwaway test process for exit_cleanup_test.cpp: it starts children of
// every kind that child_process.h makes and a scratch folder with what
// tests leave in theirs, says what it made on standard output, one line
// each ("keeper PID", "child PID", "folder PATH", then "ready"), and waits
// to be ended from outside.

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <deque>

#include "tests/support/child_process.h"
#include "tests/support/exit_cleanup.h"
#include "tests/support/scratch_dir.h"
#include "tests/support/test_files.h"

namespace ts = vballs::test_support;

int main() {
  std::printf("keeper %d\n", ts::start_cleanup_keeper());

  std::deque<ts::ChildProcess> children;
  const ts::ChildCommand commands[] = {
      // A server that ends on SIGTERM.
      {.argv = {"sleep", "1000"}},
      // One that ignores SIGTERM, and its own child in its group, which
      // does too (an ignored signal stays ignored across exec).
      {.argv = {"sh", "-c", "trap '' TERM; sleep 1000 & wait; wait"}},
      // In a session of its own, as the program under test runs.
      {.argv = {"sleep", "1000"}, .group = ts::ChildGroup::own_session},
  };
  for (const ts::ChildCommand& command : commands) {
    if (!children.emplace_back().start(command)) {
      std::printf("failed %s\n", children.back().failure().c_str());
      return 1;
    }
    std::printf("child %d\n", children.back().pid());
  }
  // A child forked to run a function, as a busy loop or a session leader is.
  const pid_t forked = ts::fork_child(ts::ChildGroup::own_session);
  if (forked == 0) {
    for (;;) ::pause();
  }
  std::printf("child %d\n", forked);

  ts::ScratchDir scratch("vballs-cleanup-subject-");
  const std::string locked = scratch.subdir("locked");
  ts::write_file(locked + "/score1.dat", "protected");
  ts::set_immutable(locked + "/score1.dat", true);  // where the file system allows it
  ::chmod(locked.c_str(), 0);
  std::printf("folder %s\n", scratch.path().c_str());

  std::printf("ready\n");
  std::fflush(stdout);
  for (;;) ::pause();
}
