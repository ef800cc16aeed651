#include "shell/child_process.h"

#include <poll.h>
#include <signal.h>
#include <sys/pidfd.h>
#include <sys/signalfd.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

#include "platform/posix/process/keyboard_signals_ignored.h"

namespace vballs::shell {
namespace {

// SIGTERM and SIGHUP to the interpreter while its program runs are passed
// on to the program, and the interpreter ends by them once the program has
// ended: the game does not run on, unwatched, after its interpreter has
// gone, and whoever waits for the interpreter knows the game is over when
// it returns. An ignored one (nohup's SIGHUP) stays ignored. They are held
// from before the program starts, which starts with the mask as found.
class EndingSignalsPassedOn {
 public:
  EndingSignalsPassedOn() {
    sigemptyset(&caught_);
    for (int sig : {SIGTERM, SIGHUP}) {
      struct sigaction now {};
      if (::sigaction(sig, nullptr, &now) == 0 && now.sa_handler != SIG_IGN)
        sigaddset(&caught_, sig);
    }
    ::sigprocmask(SIG_BLOCK, &caught_, &found_mask_);
    fd_ = ::signalfd(-1, &caught_, SFD_CLOEXEC | SFD_NONBLOCK);
  }
  ~EndingSignalsPassedOn() {
    if (fd_ >= 0) ::close(fd_);
    ::sigprocmask(SIG_SETMASK, &found_mask_, nullptr);
  }
  EndingSignalsPassedOn(const EndingSignalsPassedOn&) = delete;
  EndingSignalsPassedOn& operator=(const EndingSignalsPassedOn&) = delete;

  const sigset_t* found_mask() const { return &found_mask_; }

  // Waits for `child` to end, passing each signal that comes on to it.
  // Returns the first of them, 0 when none came.
  int wait_passing_on(pid_t child) {
    const int pidfd = ::pidfd_open(child, 0);
    if (pidfd < 0 || fd_ < 0) {
      if (pidfd >= 0) ::close(pidfd);
      return 0;  // only waitpid is left, and the signals wait until it returns
    }
    int first = 0;
    for (;;) {
      pollfd fds[2] = {{pidfd, POLLIN, 0}, {fd_, POLLIN, 0}};
      if (::poll(fds, 2, -1) < 0) {
        if (errno == EINTR) continue;
        break;
      }
      signalfd_siginfo info{};
      while (::read(fd_, &info, sizeof info) == static_cast<ssize_t>(sizeof info)) {
        const int sig = static_cast<int>(info.ssi_signo);
        ::kill(child, sig);
        if (first == 0) first = sig;
      }
      if ((fds[0].revents & POLLIN) != 0) break;
    }
    ::close(pidfd);
    return first;
  }

 private:
  sigset_t caught_;
  sigset_t found_mask_;
  int fd_ = -1;
};

// The end the signal asked for, now that the program is over.
[[noreturn]] void end_by(int sig) {
  ::signal(sig, SIG_DFL);
  ::raise(sig);
  ::_exit(128 + sig);
}

}  // namespace

ChildResult run_and_wait(const std::vector<std::string>& arguments, ChildOutput output) {
  std::vector<char*> argv;
  for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);

  ChildResult result;
  const posix::KeyboardSignalsIgnored ignored;
  int ended_by = 0;
  {
    EndingSignalsPassedOn ending;
    const posix::SpawnedChild child =
        posix::spawn_child(argv.data(), posix::ChildSignals::keyboard_at_default, output, nullptr,
                           ending.found_mask());
    if (child.error != 0) {
      result.start_error = child.error;
      return result;
    }
    result.started = true;
    ended_by = ending.wait_passing_on(child.pid);
    int status = 0;
    while (::waitpid(child.pid, &status, 0) < 0) {
      if (errno != EINTR) {
        result.exit_status = 1;
        return result;
      }
    }
    result.exit_status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }
  if (ended_by != 0) end_by(ended_by);
  return result;
}

}  // namespace vballs::shell
