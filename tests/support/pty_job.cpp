#include "tests/support/pty_job.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>

namespace vballs::test_support {

namespace {

// The next line on `fd`, `pending` holding what came after the last one;
// empty on timeout.
std::string read_line(int fd, std::string& pending, std::chrono::milliseconds timeout) {
  const auto deadline = PtyJob::Clock::now() + timeout;
  for (;;) {
    const std::size_t end = pending.find('\n');
    if (end != std::string::npos) {
      std::string line = pending.substr(0, end);
      pending.erase(0, end + 1);
      return line;
    }
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - PtyJob::Clock::now());
    if (left.count() <= 0 || fd < 0) return {};
    pollfd in{fd, POLLIN, 0};
    if (::poll(&in, 1, static_cast<int>(left.count())) <= 0) continue;
    char buffer[256];
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n <= 0) return {};
    pending.append(buffer, static_cast<std::size_t>(n));
  }
}

}  // namespace

void JobChannel::send(const std::string& line) {
  std::string text = line + "\n";
  [[maybe_unused]] ssize_t n = ::write(to_test_, text.data(), text.size());
}

void JobChannel::wait_go() {
  char byte;
  while (::read(from_test_, &byte, 1) < 0 && errno == EINTR) {
  }
}

PtyJob::PtyJob(std::function<int(JobChannel&)> scenario, PtyJobOptions options)
    : options_(std::move(options)) {
  if (!pty_.open(25, 80)) return;
  int to_test[2], from_test[2], in[2] = {-1, -1}, out[2] = {-1, -1};
  if (::pipe(to_test) != 0 || ::pipe(from_test) != 0) return;
  if (options_.stdin_from_pipe && ::pipe(in) != 0) return;
  if (options_.stdout_to_pipe && ::pipe(out) != 0) return;

  pty_.start([&] { run_job(scenario, to_test, from_test, in, out); },
             LeaderWatch::reports_job_states);
  ::close(to_test[1]);
  ::close(from_test[0]);
  from_job_ = to_test[0];
  to_job_ = from_test[1];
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
  reader_ = std::thread([this] { read_master(); });
}

PtyJob::~PtyJob() {
  if (pty_.job() > 0) ::kill(pty_.job(), SIGKILL);
  if (pty_.leader() > 0) ::waitpid(pty_.leader(), nullptr, 0);
  stop_ = true;
  if (reader_.joinable()) reader_.join();
  for (int fd : {from_job_, to_job_, stdout_pipe_}) {
    if (fd >= 0) ::close(fd);
  }
}

void PtyJob::run_job(const std::function<int(JobChannel&)>& scenario, int to_test[2],
                     int from_test[2], int in[2], int out[2]) {
  ::close(to_test[0]);
  ::close(from_test[1]);
  const int slave = pty_.slave();
  ::dup2(in[0] >= 0 ? in[0] : slave, STDIN_FILENO);
  ::dup2(out[1] >= 0 ? out[1] : slave, STDOUT_FILENO);
  if (options_.quiet_stderr) {
    int null = ::open("/dev/null", O_WRONLY);
    ::dup2(null, STDERR_FILENO);
  }
  for (int fd : {in[0], in[1], out[0], out[1]}) {
    if (fd >= 0) ::close(fd);
  }
  ::close(slave);
  ::setenv("LANG", options_.lang.c_str(), 1);
  ::unsetenv("LC_ALL");
  ::unsetenv("LC_CTYPE");
  ::setenv("TERM", options_.term.c_str(), 1);
  JobChannel channel(to_test[1], from_test[0]);
  ::_exit(scenario(channel));
}

std::string PtyJob::line(std::chrono::milliseconds timeout) {
  return read_line(from_job_, job_lines_, timeout);
}

void PtyJob::go() {
  char byte = 'g';
  [[maybe_unused]] ssize_t n = ::write(to_job_, &byte, 1);
}

void PtyJob::type(std::string_view bytes) {
  [[maybe_unused]] ssize_t n = ::write(pty_.master(), bytes.data(), bytes.size());
}

std::string PtyJob::output() {
  std::lock_guard<std::mutex> lock(mutex_);
  return output_;
}

std::string PtyJob::settled_output(std::chrono::milliseconds timeout) {
  int mark = 0;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    mark = ++marks_written_;
  }
  [[maybe_unused]] ssize_t n = ::write(pty_.slave(), kMark.data(), kMark.size());
  std::unique_lock<std::mutex> lock(mutex_);
  grew_.wait_for(lock, timeout, [&] { return marks_seen_ >= mark; });
  return output_;
}

std::optional<std::size_t> PtyJob::wait_output(std::string_view text, std::size_t from,
                                               std::chrono::milliseconds timeout) {
  std::unique_lock<std::mutex> lock(mutex_);
  std::optional<std::size_t> at;
  grew_.wait_for(lock, timeout, [&] {
    std::size_t p = output_.find(text, from);
    if (p != std::string::npos) at = p + text.size();
    return at.has_value();
  });
  return at;
}

bool PtyJob::wait_termios(const std::function<bool(const termios&)>& done,
                          std::chrono::milliseconds timeout) {
  auto deadline = Clock::now() + timeout;
  while (Clock::now() < deadline) {
    if (done(termios_now())) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return done(termios_now());
}

std::string PtyJob::stdout_pipe() {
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

void PtyJob::read_master() {
  const int master = pty_.master();
  std::size_t answered = 0;
  while (!stop_) {
    pollfd in{master, POLLIN, 0};
    if (::poll(&in, 1, 20) <= 0) continue;
    char buffer[4096];
    ssize_t n = ::read(master, buffer, sizeof buffer);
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

void PtyJob::take_out_marks() {
  for (std::size_t at; (at = output_.find(kMark, mark_search_)) != std::string::npos;) {
    output_.erase(at, kMark.size());
    ++marks_seen_;
  }
  // A mark's first bytes may be at the end, its rest still to come.
  mark_search_ = output_.size() >= kMark.size() ? output_.size() - kMark.size() + 1 : 0;
}

}  // namespace vballs::test_support
