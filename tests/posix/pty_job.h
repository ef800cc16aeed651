#pragma once

// The terminal code run for real on a pseudo-terminal, as a shell runs a
// job: a session leader owns the pty and puts the job's own process group
// in the foreground, so that Ctrl+C, stops and resizes reach the job as
// they would from a terminal. The test reads everything the job writes from
// the master side (answering its queries when asked to), types into it,
// and talks with the job over a pair of pipes, since the job's own
// assertions could not reach the test.

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

namespace vballs::posix::testing {

// The job's side of the conversation with the test: lines of text.
class JobChannel {
 public:
  JobChannel(int to_test, int from_test) : to_test_(to_test), from_test_(from_test) {}
  void send(const std::string& line) {
    std::string text = line + "\n";
    [[maybe_unused]] ssize_t n = ::write(to_test_, text.data(), text.size());
  }
  // Blocks until the test says go on.
  void wait_go() {
    char byte;
    while (::read(from_test_, &byte, 1) < 0 && errno == EINTR) {
    }
  }

 private:
  int to_test_;
  int from_test_;
};

// Plain strings rather than optional ones: GCC 12 at -O2 and above warns
// falsely (-Wmaybe-uninitialized) about copying an optional<string>.
struct PtyJobOptions {
  // Standard input from a pipe holding `stdin_bytes` (then closed) instead
  // of the pty.
  bool stdin_from_pipe = false;
  std::string stdin_bytes;
  // Standard output to a pipe the test reads, instead of the pty.
  bool stdout_to_pipe = false;
  // Standard error to /dev/null (a crash's own report).
  bool quiet_stderr = false;
  std::string lang = "C.UTF-8";
  std::string term = "xterm-256color";
  // Replies the terminal gives, sent when the job's output asks.
  std::string cursor_report;   // to CSI 6n; empty: no answer
  bool answers_kitty = false;  // CSI ? u
  bool answers_da1 = true;     // CSI c
};

class PtyJob {
 public:
  using Clock = std::chrono::steady_clock;

  PtyJob(std::function<int(JobChannel&)> scenario, PtyJobOptions options = {})
      : options_(std::move(options)) {
    winsize size{};
    size.ws_row = 25;
    size.ws_col = 80;
    if (::openpty(&master_, &slave_, nullptr, nullptr, &size) != 0) return;
    ::tcgetattr(slave_, &found_);
    int to_test[2], from_test[2], status[2], in[2] = {-1, -1}, out[2] = {-1, -1};
    if (::pipe(to_test) != 0 || ::pipe(from_test) != 0 || ::pipe(status) != 0) return;
    if (options_.stdin_from_pipe && ::pipe(in) != 0) return;
    if (options_.stdout_to_pipe && ::pipe(out) != 0) return;

    leader_ = ::fork();
    if (leader_ == 0) {
      ::close(master_);
      ::close(to_test[0]);
      ::close(from_test[1]);
      ::close(status[0]);
      run_leader(scenario, JobChannel(to_test[1], from_test[0]), status[1], in, out);
    }
    ::close(to_test[1]);
    ::close(from_test[0]);
    ::close(status[1]);
    from_job_ = to_test[0];
    to_job_ = from_test[1];
    status_ = status[0];
    if (in[0] >= 0) {
      ::close(in[0]);
      [[maybe_unused]] ssize_t n =
          ::write(in[1], options_.stdin_bytes.data(), options_.stdin_bytes.size());
      ::close(in[1]);
    }
    if (out[0] >= 0) {
      ::close(out[1]);
      stdout_pipe_ = out[0];
    }
    std::string pid = read_status(std::chrono::seconds(5));
    job_ = pid.empty() ? -1 : std::atoi(pid.c_str());
    reader_ = std::thread([this] { read_master(); });
  }

  ~PtyJob() {
    if (job_ > 0) ::kill(job_, SIGKILL);
    if (leader_ > 0) ::waitpid(leader_, nullptr, 0);
    stop_ = true;
    if (reader_.joinable()) reader_.join();
    for (int fd : {master_, slave_, from_job_, to_job_, status_, stdout_pipe_}) {
      if (fd >= 0) ::close(fd);
    }
  }
  PtyJob(const PtyJob&) = delete;
  PtyJob& operator=(const PtyJob&) = delete;

  pid_t job() const { return job_; }
  const termios& found() const { return found_; }
  termios termios_now() const {
    termios t{};
    ::tcgetattr(slave_, &t);
    return t;
  }

  // The next line the job sent; empty on timeout.
  std::string line(std::chrono::milliseconds timeout = std::chrono::seconds(5)) {
    return read_line(from_job_, job_lines_, timeout);
  }
  void go() {
    char byte = 'g';
    [[maybe_unused]] ssize_t n = ::write(to_job_, &byte, 1);
  }
  void type(std::string_view bytes) {
    [[maybe_unused]] ssize_t n = ::write(master_, bytes.data(), bytes.size());
  }
  void resize(int rows, int columns) {
    winsize size{};
    size.ws_row = static_cast<unsigned short>(rows);
    size.ws_col = static_cast<unsigned short>(columns);
    ::ioctl(master_, TIOCSWINSZ, &size);
  }

  // What the leader saw of the job: "stopped N", "continued", "exited N",
  // "killed N"; empty on timeout.
  std::string status(std::chrono::milliseconds timeout = std::chrono::seconds(5)) {
    return read_status(timeout);
  }

  // Everything the job wrote to the pty so far.
  std::string output() {
    std::lock_guard<std::mutex> lock(mutex_);
    return output_;
  }
  // Everything the job wrote before now, for checks once it has written its
  // last or said that it waits. Its bytes reach the master side a while
  // after it wrote them, even after it ended: a mark written on the pty now
  // comes there behind all of them, and is taken out of the output.
  std::string settled_output(std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
    int mark = 0;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      mark = ++marks_written_;
    }
    [[maybe_unused]] ssize_t n = ::write(slave_, kMark.data(), kMark.size());
    std::unique_lock<std::mutex> lock(mutex_);
    grew_.wait_for(lock, timeout, [&] { return marks_seen_ >= mark; });
    return output_;
  }
  // Waits until the output holds `text` after `from`; the position after
  // it, or none.
  std::optional<std::size_t> wait_output(
      std::string_view text, std::size_t from = 0,
      std::chrono::milliseconds timeout = std::chrono::seconds(5)) {
    std::unique_lock<std::mutex> lock(mutex_);
    std::optional<std::size_t> at;
    grew_.wait_for(lock, timeout, [&] {
      std::size_t p = output_.find(text, from);
      if (p != std::string::npos) at = p + text.size();
      return at.has_value();
    });
    return at;
  }
  // Waits until `done(termios)` holds for the pty's state.
  bool wait_termios(const std::function<bool(const termios&)>& done,
                    std::chrono::milliseconds timeout = std::chrono::seconds(5)) {
    auto deadline = Clock::now() + timeout;
    while (Clock::now() < deadline) {
      if (done(termios_now())) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return done(termios_now());
  }
  // What the job wrote to its standard output pipe.
  std::string stdout_pipe() {
    std::string all;
    char buffer[4096];
    pollfd in{stdout_pipe_, POLLIN, 0};
    while (stdout_pipe_ >= 0 && ::poll(&in, 1, 0) > 0) {
      ssize_t n = ::read(stdout_pipe_, buffer, sizeof buffer);
      if (n <= 0) break;
      all.append(buffer, static_cast<std::size_t>(n));
    }
    return all;
  }

 private:
  [[noreturn]] void run_leader(const std::function<int(JobChannel&)>& scenario, JobChannel channel,
                               int status_fd, int in[2], int out[2]) {
    ::setsid();
    ::ioctl(slave_, TIOCSCTTY, 0);
    int go[2];
    if (::pipe(go) != 0) ::_exit(101);
    pid_t job = ::fork();
    if (job == 0) {
      ::close(go[1]);
      ::setpgid(0, 0);
      char byte;
      while (::read(go[0], &byte, 1) < 0 && errno == EINTR) {
      }
      ::close(go[0]);
      ::close(status_fd);
      ::dup2(in[0] >= 0 ? in[0] : slave_, STDIN_FILENO);
      ::dup2(out[1] >= 0 ? out[1] : slave_, STDOUT_FILENO);
      if (options_.quiet_stderr) {
        int null = ::open("/dev/null", O_WRONLY);
        ::dup2(null, STDERR_FILENO);
      }
      for (int fd : {in[0], in[1], out[0], out[1]}) {
        if (fd >= 0) ::close(fd);
      }
      ::close(slave_);
      ::setenv("LANG", options_.lang.c_str(), 1);
      ::unsetenv("LC_ALL");
      ::unsetenv("LC_CTYPE");
      ::setenv("TERM", options_.term.c_str(), 1);
      rlimit no_core{0, 0};
      ::setrlimit(RLIMIT_CORE, &no_core);
      ::_exit(scenario(channel));
    }
    ::close(go[0]);
    for (int fd : {in[0], in[1], out[0], out[1]}) {
      if (fd >= 0) ::close(fd);
    }
    ::setpgid(job, job);
    ::signal(SIGTTOU, SIG_IGN);
    ::tcsetpgrp(slave_, job);
    [[maybe_unused]] ssize_t n = ::write(go[1], "g", 1);
    ::close(go[1]);
    report(status_fd, std::to_string(job));
    for (;;) {
      int st = 0;
      pid_t r = ::waitpid(job, &st, WUNTRACED | WCONTINUED);
      if (r < 0 && errno == EINTR) continue;
      if (r < 0) ::_exit(102);
      if (WIFSTOPPED(st)) report(status_fd, "stopped " + std::to_string(WSTOPSIG(st)));
      if (WIFCONTINUED(st)) report(status_fd, "continued");
      if (WIFEXITED(st)) {
        report(status_fd, "exited " + std::to_string(WEXITSTATUS(st)));
        ::_exit(0);
      }
      if (WIFSIGNALED(st)) {
        report(status_fd, "killed " + std::to_string(WTERMSIG(st)));
        ::_exit(0);
      }
    }
  }

  static void report(int fd, const std::string& line) {
    std::string text = line + "\n";
    [[maybe_unused]] ssize_t n = ::write(fd, text.data(), text.size());
  }

  std::string read_status(std::chrono::milliseconds timeout) {
    return read_line(status_, status_lines_, timeout);
  }

  static std::string read_line(int fd, std::string& pending, std::chrono::milliseconds timeout) {
    auto deadline = Clock::now() + timeout;
    for (;;) {
      std::size_t end = pending.find('\n');
      if (end != std::string::npos) {
        std::string line = pending.substr(0, end);
        pending.erase(0, end + 1);
        return line;
      }
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
      if (left.count() <= 0 || fd < 0) return {};
      pollfd in{fd, POLLIN, 0};
      if (::poll(&in, 1, static_cast<int>(left.count())) <= 0) continue;
      char buffer[256];
      ssize_t n = ::read(fd, buffer, sizeof buffer);
      if (n <= 0) return {};
      pending.append(buffer, static_cast<std::size_t>(n));
    }
  }

  void read_master() {
    std::size_t answered = 0;
    while (!stop_) {
      pollfd in{master_, POLLIN, 0};
      if (::poll(&in, 1, 20) <= 0) continue;
      char buffer[4096];
      ssize_t n = ::read(master_, buffer, sizeof buffer);
      if (n <= 0) {
        if (n < 0 && errno == EINTR) continue;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        continue;
      }
      std::string replies;
      {
        std::lock_guard<std::mutex> lock(mutex_);
        output_.append(buffer, static_cast<std::size_t>(n));
        take_out_marks();
        // Answer every query that is complete by now, in order.
        for (;;) {
          std::size_t p = output_.find("\x1b[", answered);
          if (p == std::string::npos) break;
          std::size_t q = p + 2;
          while (q < output_.size() && (output_[q] == '?' || output_[q] == ';' ||
                                        (output_[q] >= '0' && output_[q] <= '9'))) {
            ++q;
          }
          if (q >= output_.size()) break;  // the rest of it is still to come
          std::string_view seq(output_.data() + p, q + 1 - p);
          if (seq == "\x1b[6n") replies += options_.cursor_report;
          if (seq == "\x1b[?u" && options_.answers_kitty) replies += "\x1b[?0u";
          if (seq == "\x1b[c" && options_.answers_da1) replies += "\x1b[?62;22c";
          answered = q + 1;
        }
      }
      grew_.notify_all();
      if (!replies.empty()) type(replies);
    }
  }

  // With mutex_ held, before the queries in the output are looked for: the
  // marks of settled_output() that have come whole, counted and taken out.
  void take_out_marks() {
    for (std::size_t at; (at = output_.find(kMark, mark_search_)) != std::string::npos;) {
      output_.erase(at, kMark.size());
      ++marks_seen_;
    }
    // A mark's first bytes may be at the end, its rest still to come.
    mark_search_ = output_.size() >= kMark.size() ? output_.size() - kMark.size() + 1 : 0;
  }

  static constexpr std::string_view kMark = "\x1f-pty-job-mark-\x1f";

  PtyJobOptions options_;
  int master_ = -1;
  int slave_ = -1;
  termios found_{};
  pid_t leader_ = -1;
  pid_t job_ = -1;
  int from_job_ = -1;
  int to_job_ = -1;
  int status_ = -1;
  int stdout_pipe_ = -1;
  std::string job_lines_;
  std::string status_lines_;

  std::thread reader_;
  std::atomic<bool> stop_{false};
  std::mutex mutex_;
  int marks_written_ = 0;  // guarded by mutex_, as are the two below
  int marks_seen_ = 0;
  std::size_t mark_search_ = 0;
  std::condition_variable grew_;
  std::string output_;
};

}  // namespace vballs::posix::testing
