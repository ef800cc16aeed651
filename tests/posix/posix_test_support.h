#pragma once

// Real directories for the POSIX platform's tests: a stay in a directory as
// the current directory, a small disk, and a forked child for what must not
// touch the test process (limits, another user).

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <functional>
#include <string>

#include "tests/support/scratch_dir.h"
#include "tests/support/small_disk.h"
#include "tests/support/test_files.h"

namespace vballs::posix::testing {

using test_support::names_in;
using test_support::read_file;
using test_support::write_file;

// The shared scratch directory, under the name these tests have used.
using TempDir = test_support::ScratchDir;

// The current directory for the time of a test; the old one comes back
// even when this one has been removed.
class InDirectory {
 public:
  explicit InDirectory(const std::string& path) : previous_(::open(".", O_RDONLY | O_DIRECTORY)) {
    if (::chdir(path.c_str()) != 0) std::abort();
  }
  ~InDirectory() {
    if (::fchdir(previous_) != 0) std::abort();
    ::close(previous_);
  }
  InDirectory(const InDirectory&) = delete;
  InDirectory& operator=(const InDirectory&) = delete;

 private:
  int previous_;
};

using test_support::SmallDisk;

// Runs `body` in a forked child and returns its exit code (-1 when it did
// not exit normally). The child never returns into the test framework.
inline int in_child(const std::function<int()>& body) {
  pid_t pid = ::fork();
  if (pid == 0) ::_exit(body());
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Drops root in a forked child so that permissions apply; false if that
// failed.
inline bool become_nobody() {
  if (::geteuid() != 0) return true;
  return ::setgid(65534) == 0 && ::setuid(65534) == 0;
}

}  // namespace vballs::posix::testing
