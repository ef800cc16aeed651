/*
 * Starts programs as children in a group or session of their own, waits for them, and ends them
 * together with what they left in their group. start() forks through fork_child(), and the child
 * reports a failed step before or at the exec through a pipe. wait(), signal_group() and end() all
 * go through running(), which reaps a child that has ended and keeps its status. The group must be
 * killed before its leader is reaped, because only until then is its id sure not to be another's.
 */
#include "tests/support/child_process.h"

#include <fcntl.h>
#include <linux/close_range.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>
#include <thread>

#include "tests/support/exit_cleanup.h"
#include "tests/support/shell_words.h"

extern char** environ;

namespace vballs::test_support {

namespace {

using Clock = std::chrono::steady_clock;

// The array points into the strings, so they must outlive it unchanged until the exec. execve
// stops at the null at the end.
std::vector<char*> pointers(std::vector<std::string>& strings) {
  std::vector<char*> p;
  p.reserve(strings.size() + 1);
  for (std::string& s : strings) p.push_back(s.data());
  p.push_back(nullptr);
  return p;
}

// In the child, on the way to the exec: the reason it failed goes to the
// parent, which is waiting for the exec.
[[noreturn]] void fail_in_child(int report) {
  // errno is saved first, since the write can change it. So few bytes go into a pipe in one piece,
  // so the parent gets the number whole.
  const int error = errno;
  [[maybe_unused]] ssize_t n = ::write(report, &error, sizeof error);
  ::_exit(127);
}

}  // namespace

std::string program_on_path(const std::string& program) {
  if (program.find('/') != std::string::npos) return program;
  const char* path = std::getenv("PATH");
  const std::string dirs = path != nullptr ? path : "/usr/bin:/bin";
  // The <= lets an empty last entry count: with "/bin:" the second round starts at 5, the length,
  // and tries the current directory, which is what an empty entry in PATH means. After the last
  // entry start is past the length, and the loop ends.
  for (std::size_t start = 0; start <= dirs.size();) {
    std::size_t end = dirs.find(':', start);
    if (end == std::string::npos) end = dirs.size();
    const std::string dir = dirs.substr(start, end - start);
    const std::string candidate = (dir.empty() ? "." : dir) + "/" + program;
    if (::access(candidate.c_str(), X_OK) == 0) return candidate;
    start = end + 1;
  }
  return "";
}

std::vector<std::string> environment_with(std::vector<std::string> entries,
                                          std::initializer_list<std::string_view> left_out) {
  std::vector<std::string> environment;
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string_view entry(*e);
    if (std::none_of(left_out.begin(), left_out.end(),
                     [&](std::string_view start) { return entry.starts_with(start); })) {
      environment.emplace_back(entry);
    }
  }
  environment.insert(environment.end(), std::make_move_iterator(entries.begin()),
                     std::make_move_iterator(entries.end()));
  return environment;
}

int exit_code_of(int status) {
  // A child that exits with 3 gives 3, one killed by SIGKILL (9) gives 137.
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

bool exited_cleanly(std::optional<int> status) {
  return status && WIFEXITED(*status) && WEXITSTATUS(*status) == 0;
}

pid_t fork_child(ChildGroup group) {
  // The keeper is forked before the child, never by it.
  start_cleanup_keeper();
  const pid_t parent = ::getpid();
  const pid_t pid = ::fork();
  if (pid == 0) {
    if (group == ChildGroup::own_session) {
      ::setsid();
    } else {
      ::setpgid(0, 0);
    }
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    // The parent may have died before the prctl, and then no signal would come; the changed parent
    // id shows it.
    if (::getppid() != parent) ::raise(SIGKILL);
    // A signal mask passes through fork and exec, so a signal blocked in the test would stay
    // blocked in the program, the SIGTERM of end() included.
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    return 0;
  }
  if (pid < 0) return -1;
  // Both set the group, so that it stands before either goes on.
  if (group == ChildGroup::own_group) ::setpgid(pid, pid);
  guard_group(pid);
  return pid;
}

ChildProcess::~ChildProcess() { end(); }

ChildProcess::ChildProcess(ChildProcess&& other) noexcept { *this = std::move(other); }

ChildProcess& ChildProcess::operator=(ChildProcess&& other) noexcept {
  if (this == &other) return *this;
  // The child held so far is ended before its id is overwritten. Leaving -1 in other makes the
  // destructor of other do nothing.
  end();
  argv_ = std::move(other.argv_);
  log_ = std::move(other.log_);
  pid_ = std::exchange(other.pid_, -1);
  pid_fd_ = std::exchange(other.pid_fd_, -1);
  status_ = std::exchange(other.status_, std::nullopt);
  failure_ = std::move(other.failure_);
  return *this;
}

bool ChildProcess::start(const ChildCommand& command) {
  argv_ = command.argv;
  log_ = command.log;
  failure_.clear();
  if (command.argv.empty()) {
    failure_ = "no program to start";
    return false;
  }
  // Everything the child needs is made before the fork.
  const std::string program = program_on_path(command.argv[0]);
  if (program.empty()) {
    failure_ = command.argv[0] + ": not found on PATH";
    return false;
  }
  std::vector<std::string> arguments = command.argv;
  std::vector<char*> argv = pointers(arguments);
  std::vector<std::string> environment;
  if (command.environment) {
    environment = *command.environment;
  } else {
    for (char** e = environ; *e != nullptr; ++e) environment.emplace_back(*e);
  }
  std::vector<char*> envp = pointers(environment);
  const std::string input_path = command.input.empty() ? "/dev/null" : command.input;
  const int input = ::open(input_path.c_str(), O_RDONLY | O_CLOEXEC);
  const int output = command.log.empty() ? ::open("/dev/null", O_WRONLY | O_CLOEXEC)
                                         : ::open(command.log.c_str(),
                                                  O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (input < 0 || output < 0) {
    failure_ = std::string("cannot open ") + (input < 0 ? input_path : command.log) + ": " +
               std::strerror(errno);
    if (input >= 0) ::close(input);
    if (output >= 0) ::close(output);
    return false;
  }
  // Output and error share one open file and so one offset, which keeps them from overwriting each
  // other in the log. The caller's descriptors follow these, so a later dup2 onto 0, 1 or 2 wins.
  std::vector<std::pair<int, int>> given = {{input, 0}, {output, 1}, {output, 2}};
  given.insert(given.end(), command.descriptors.begin(), command.descriptors.end());
  // With one extra pair {7, 5} highest is 5: the copies go to 6 and above, 5 is given, and 3 and 4
  // are closed in the child.
  int highest = 2;
  for (const auto& [ours, theirs] : given) highest = std::max(highest, theirs);
  std::vector<int> copies(given.size(), -1);
  std::vector<char> is_given(static_cast<std::size_t>(highest) + 1, 0);
  for (const auto& [ours, theirs] : given) is_given[static_cast<std::size_t>(theirs)] = 1;
  int exec_report[2];
  if (::pipe2(exec_report, O_CLOEXEC) != 0) {
    failure_ = std::string("pipe: ") + std::strerror(errno);
    ::close(input);
    ::close(output);
    return false;
  }

  const pid_t pid = fork_child(command.group);
  if (pid == 0) {
    // Each descriptor goes above the places they are given to first, so
    // that giving one cannot overwrite another still to be given.
    const int report = ::fcntl(exec_report[1], F_DUPFD_CLOEXEC, highest + 1);
    if (report < 0) ::_exit(127);
    for (std::size_t i = 0; i < given.size(); ++i) {
      copies[i] = ::fcntl(given[i].first, F_DUPFD_CLOEXEC, highest + 1);
      if (copies[i] < 0) fail_in_child(report);
    }
    for (std::size_t i = 0; i < given.size(); ++i) {
      // dup2 leaves close-on-exec off the new descriptor, so these stay open in the program.
      if (::dup2(copies[i], given[i].second) < 0) fail_in_child(report);
    }
    for (int fd = 3; fd <= highest; ++fd) {
      if (is_given[static_cast<std::size_t>(fd)] == 0) ::close(fd);
    }
    // The rest close at the exec, the report among them: its end tells the
    // parent that the exec happened.
    ::close_range(static_cast<unsigned>(highest) + 1, ~0U, CLOSE_RANGE_CLOEXEC);
    // input and log are already open here, so relative paths to them count from the parent's
    // directory, not from command.directory.
    if (!command.directory.empty() && ::chdir(command.directory.c_str()) != 0) {
      fail_in_child(report);
    }
    ::execve(program.c_str(), argv.data(), envp.data());
    fail_in_child(report);
  }
  ::close(exec_report[1]);
  ::close(input);
  ::close(output);
  if (pid < 0) {
    failure_ = std::string("fork: ") + std::strerror(errno);
    ::close(exec_report[0]);
    return false;
  }
  pid_ = pid;
  status_.reset();
  int child_error = 0;
  ssize_t got;
  // A successful exec closes the last write end, and read gives 0; were the parent's own end still
  // open, it would block. Bytes read are the errno of a failed step in the child.
  while ((got = ::read(exec_report[0], &child_error, sizeof child_error)) < 0 && errno == EINTR) {
  }
  ::close(exec_report[0]);
  if (got > 0) {
    // reap() can set failure_ itself, so the reason is written after it. With pid_ back at -1 the
    // object counts as never started.
    reap();
    failure_ = program + " cannot be started: " + std::strerror(child_error);
    pid_ = -1;
    status_.reset();
    return false;
  }
  // A kernel without pidfd_open gives -1 here, and wait() then falls back on sleeping.
  pid_fd_ = static_cast<int>(::syscall(SYS_pidfd_open, pid_, 0));
  return true;
}

std::optional<int> ChildProcess::run(const ChildCommand& command,
                                     std::chrono::milliseconds timeout) {
  if (!start(command)) return std::nullopt;
  if (const std::optional<int> status = wait(timeout)) return status;
  // With no patience SIGKILL follows SIGTERM at once, unless the child has already ended. failure_
  // is set afterwards because the reaping can write it too.
  end(std::chrono::milliseconds(0));
  failure_ = "still running after " + std::to_string(timeout.count()) + " ms";
  return std::nullopt;
}

std::string ChildProcess::describe(std::string_view name) const {
  std::ostringstream out;
  out << name << ":";
  for (const std::string& a : argv_) out << " " << shell_quoted(a);
  out << "\n";
  if (!failure_.empty()) out << failure_ << "\n";
  if (status_) out << "exit status " << exit_code_of(*status_) << "\n";
  if (!log_.empty()) {
    std::ifstream log(log_);
    out << "its output:\n" << std::string(std::istreambuf_iterator<char>(log), {});
  }
  return out.str();
}

bool ChildProcess::has_ended() {
  siginfo_t info{};
  // WNOWAIT leaves an ended child as a zombie, so its id stays taken until reap(). While the child
  // runs, WNOHANG makes the call return 0 with si_pid at 0.
  if (::waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOHANG | WNOWAIT) != 0) {
    return errno != EINTR;  // not ours to wait for any more: taken as ended
  }
  return info.si_pid == pid_;
}

void ChildProcess::reap() {
  // While the leader is not reaped, its group's id is ours: what it left
  // of its group goes now.
  ::kill(-pid_, SIGKILL);
  int status = 0;
  pid_t reaped;
  while ((reaped = ::waitpid(pid_, &status, 0)) < 0 && errno == EINTR) {
  }
  if (reaped != pid_) {
    status = -1;  // neither exited nor killed, to the W* macros
    failure_ = "reaped elsewhere";
  }
  status_ = status;
  release_group(pid_);
  if (pid_fd_ >= 0) ::close(pid_fd_);
  pid_fd_ = -1;
}

bool ChildProcess::running() {
  // The kills of -pid_ rely on this check: once a status is stored the child is reaped, and its id
  // may belong to another process.
  if (pid_ <= 0 || status_) return false;
  if (!has_ended()) return true;
  reap();
  return false;
}

std::optional<int> ChildProcess::wait(std::chrono::milliseconds timeout) {
  const auto deadline = Clock::now() + timeout;
  // running() is asked before the clock, so even a timeout of 0 reports a child that has already
  // ended. Each poll lasts at most 1000 ms: 2500 ms passes in rounds of 1000, 1000 and the rest.
  while (running()) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    if (left.count() <= 0) return std::nullopt;
    if (pid_fd_ >= 0) {
      pollfd p{pid_fd_, POLLIN, 0};
      ::poll(&p, 1, static_cast<int>(std::min<long long>(left.count(), 1000)));
    } else {
      // Without a pidfd the end is noticed by looking again every 10 ms.
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }
  return status_;
}

void ChildProcess::signal_group(int signal) {
  if (running()) ::kill(-pid_, signal);
}

std::optional<int> ChildProcess::end(std::chrono::milliseconds patience) {
  if (pid_ <= 0) return std::nullopt;
  if (running()) {
    ::kill(-pid_, SIGTERM);
    ::kill(-pid_, SIGCONT);  // a stopped child takes its SIGTERM only once it runs
    if (!wait(patience)) {
      ::kill(-pid_, SIGKILL);
      // Waits for the kill to take effect without reaping, so that reap() can still reach the
      // group by its id.
      siginfo_t info{};
      while (::waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOWAIT) != 0 &&
             errno == EINTR) {
      }
      reap();
    }
  }
  return status_;
}

}  // namespace vballs::test_support
