#include "tests/support/pty_session_leader.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include "tests/support/child_process.h"
#include "tests/support/exit_cleanup.h"

namespace vballs::test_support {

namespace {

using Clock = std::chrono::steady_clock;

// A line of the leader's report, "<word> <number>" or "<word>" when number
// is negative. Made without the heap: the leader is a child forked from a
// test process that may have other threads, one of them holding the heap's
// lock at the fork.
void write_report(int fd, const char* word, long number) {
  char line[64];
  std::size_t length = 0;
  for (; word[length] != '\0' && length < 32; ++length) line[length] = word[length];
  if (number >= 0) {
    if (length > 0) line[length++] = ' ';
    char digits[24];
    std::size_t count = 0;
    do {
      digits[count++] = static_cast<char>('0' + number % 10);
      number /= 10;
    } while (number > 0);
    while (count > 0) line[length++] = digits[--count];
  }
  line[length++] = '\n';
  [[maybe_unused]] ssize_t n = ::write(fd, line, length);
}

// Every descriptor from 3 up but `kept`.
void close_all_but(int kept) {
  for (int fd = 3; fd < kept; ++fd) ::close(fd);
  ::closefrom(kept < 3 ? 3 : kept + 1);
}

}  // namespace

PtySessionLeader::~PtySessionLeader() {
  for (int fd : {master_, slave_, report_}) {
    if (fd >= 0) ::close(fd);
  }
  release_group(job_);
  release_group(leader_);
}

bool PtySessionLeader::open(int rows, int columns) {
  winsize size{};
  size.ws_row = static_cast<unsigned short>(rows);
  size.ws_col = static_cast<unsigned short>(columns);
  if (::openpty(&master_, &slave_, nullptr, nullptr, &size) != 0) {
    failure_ = std::string("openpty: ") + std::strerror(errno);
    master_ = slave_ = -1;
    return false;
  }
  // Processes that other tests start meanwhile must not hold the terminal.
  ::fcntl(master_, F_SETFD, FD_CLOEXEC);
  ::fcntl(slave_, F_SETFD, FD_CLOEXEC);
  ::tcgetattr(slave_, &initial_modes_);
  return true;
}

bool PtySessionLeader::start(const std::function<void()>& job, LeaderWatch watch,
                             bool controlling_terminal) {
  int report[2];
  if (::pipe2(report, O_CLOEXEC) != 0) {
    failure_ = std::string("pipe: ") + std::strerror(errno);
    return false;
  }
  leader_ = fork_child(ChildGroup::own_session);
  if (leader_ < 0) {
    failure_ = std::string("fork: ") + std::strerror(errno);
    ::close(report[0]);
    ::close(report[1]);
    return false;
  }
  if (leader_ == 0) {
    ::close(report[0]);
    run_leader(job, watch, controlling_terminal, report[1]);
  }
  ::close(report[1]);
  report_ = report[0];
  // The leader says the job's id once the job is in the foreground; if it
  // cannot make the job, it ends without a word, which ends the wait.
  const std::string id = this->report(std::chrono::seconds(30));
  job_ = id.empty() ? -1 : static_cast<pid_t>(std::atol(id.c_str()));
  if (job_ <= 0) {
    job_ = -1;
    failure_ = "the job's process could not be made";
    return false;
  }
  guard_group(job_);
  return true;
}

void PtySessionLeader::run_leader(const std::function<void()>& job, LeaderWatch watch,
                                  bool controlling_terminal, int report_fd) {
  ::close(master_);
  if (controlling_terminal) ::ioctl(slave_, TIOCSCTTY, 0);
  rlimit no_core{0, 0};
  ::setrlimit(RLIMIT_CORE, &no_core);
  int go[2];
  if (::pipe2(go, O_CLOEXEC) != 0) ::_exit(101);
  const pid_t job_pid = ::fork();
  if (job_pid == 0) {
    ::close(go[1]);
    ::close(report_fd);
    ::setpgid(0, 0);
    // The job outlives its leader, as a program outlives the shell of a
    // closed terminal: what it does when the terminal hangs up is what the
    // tests look at. Its group is guarded (exit_cleanup.h), so it still
    // goes with the test.
    // The job starts once the leader has put it in the foreground.
    char byte;
    while (::read(go[0], &byte, 1) < 0 && errno == EINTR) {
    }
    ::close(go[0]);
    job();
    ::_exit(127);
  }
  ::close(go[0]);
  if (job_pid < 0) ::_exit(125);
  // Both set the group, so that it stands before either goes on.
  ::setpgid(job_pid, job_pid);
  if (controlling_terminal) {
    // Giving the foreground away from the background would stop the leader.
    ::signal(SIGTTOU, SIG_IGN);
    ::tcsetpgrp(slave_, job_pid);
  }
  [[maybe_unused]] ssize_t n = ::write(go[1], "g", 1);
  ::close(go[1]);
  write_report(report_fd, "", job_pid);

  if (watch == LeaderWatch::ends_as_the_job_ended) {
    ::closefrom(3);
    int status = 0;
    while (::waitpid(job_pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (WIFSIGNALED(status)) {
      ::signal(WTERMSIG(status), SIG_DFL);
      sigset_t none;
      sigemptyset(&none);
      ::sigprocmask(SIG_SETMASK, &none, nullptr);
      ::kill(::getpid(), WTERMSIG(status));
      ::_exit(128 + WTERMSIG(status));
    }
    ::_exit(WEXITSTATUS(status));
  }

  close_all_but(report_fd);
  for (;;) {
    int status = 0;
    const pid_t r = ::waitpid(job_pid, &status, WUNTRACED | WCONTINUED);
    if (r < 0 && errno == EINTR) continue;
    if (r < 0) ::_exit(102);
    if (WIFSTOPPED(status)) write_report(report_fd, "stopped", WSTOPSIG(status));
    if (WIFCONTINUED(status)) write_report(report_fd, "continued", -1);
    if (WIFEXITED(status)) {
      write_report(report_fd, "exited", WEXITSTATUS(status));
      ::_exit(0);
    }
    if (WIFSIGNALED(status)) {
      write_report(report_fd, "killed", WTERMSIG(status));
      ::_exit(0);
    }
  }
}

void PtySessionLeader::close_master() {
  if (master_ >= 0) ::close(master_);
  master_ = -1;
}

termios PtySessionLeader::modes_now() const {
  termios modes{};
  ::tcgetattr(slave_, &modes);
  return modes;
}

void PtySessionLeader::resize(int rows, int columns) {
  winsize size{};
  size.ws_row = static_cast<unsigned short>(rows);
  size.ws_col = static_cast<unsigned short>(columns);
  ::ioctl(master_, TIOCSWINSZ, &size);
}

std::string PtySessionLeader::report(std::chrono::milliseconds timeout) {
  const auto deadline = Clock::now() + timeout;
  for (;;) {
    const std::size_t end = pending_reports_.find('\n');
    if (end != std::string::npos) {
      std::string line = pending_reports_.substr(0, end);
      pending_reports_.erase(0, end + 1);
      return line;
    }
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    if (left.count() <= 0 || report_ < 0) return {};
    pollfd in{report_, POLLIN, 0};
    if (::poll(&in, 1, static_cast<int>(left.count())) <= 0) continue;
    char buffer[256];
    const ssize_t n = ::read(report_, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return {};
    pending_reports_.append(buffer, static_cast<std::size_t>(n));
  }
}

}  // namespace vballs::test_support
