/*
 * Runs code as a second user in a forked child and brings back its exit code. The search for a
 * secret is built on this: the child opens the files with that user's rights and sends the
 * matching paths back through a pipe.
 */
#include "tests/faults/second_user.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <string>

namespace vballs::faults {

SecondUser::SecondUser() {
  if (!user_.made()) why_not_ = user_.failure();
}

int SecondUser::run_as(const std::function<int()>& body) const {
  if (!why_not_.empty()) return -1;
  const pid_t pid = ::fork();
  if (pid == 0) {
    // _exit keeps the child from running exit handlers and flushing buffers copied from the
    // parent. Code 125 is reserved for this failure, so a body returning 125 also counts as -1.
    if (!test_support::become(uid(), gid())) ::_exit(125);
    ::_exit(body());
  }
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (!WIFEXITED(status) || WEXITSTATUS(status) == 125) return -1;
  return WEXITSTATUS(status);
}

std::string SecondUser::reads_secret_in(const std::vector<std::string>& paths,
                                        std::string_view secret) const {
  int channel[2];
  if (::pipe2(channel, O_CLOEXEC) != 0) return "(no pipe)";
  const int code = run_as([&] {
    ::close(channel[0]);
    for (const std::string& path : paths) {
      // Without O_NONBLOCK, opening a FIFO that has no writer would hang the child.
      const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY);
      if (fd < 0) continue;
      std::string content;
      char chunk[4096];
      for (ssize_t n; (n = ::read(fd, chunk, sizeof chunk)) > 0;) content.append(chunk, n);
      ::close(fd);
      if (content.find(secret) == std::string::npos) continue;
      const std::string line = path + "\n";
      if (::write(channel[1], line.data(), line.size()) < 0) return 1;
    }
    return 0;
  });
  ::close(channel[1]);
  std::string found;
  char chunk[4096];
  for (ssize_t n; (n = ::read(channel[0], chunk, sizeof chunk)) > 0;) found.append(chunk, n);
  ::close(channel[0]);
  // A failed look makes the result non-empty, so it cannot pass for finding nothing.
  if (code != 0) found += "(could not look as " + name() + ")\n";
  return found;
}

}  // namespace vballs::faults
