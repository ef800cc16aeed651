#pragma once

// The terminal code run for real on a pseudo-terminal, as a shell runs a
// job: the session leader of tests/support/pty_session_leader.h owns the pty
// and puts the job's own process group in the foreground, so that Ctrl+C,
// stops and resizes reach the job as they would from a terminal. The test
// reads everything the job writes from the master side (answering its
// queries when asked to), types into it, and talks with the job over a pair
// of pipes, since the job's own assertions could not reach the test.

#include <sys/types.h>
#include <termios.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include "tests/support/pty_session_leader.h"

namespace vballs::test_support {

// The job's side of the conversation with the test: lines of text.
class JobChannel {
 public:
  JobChannel(int to_test, int from_test) : to_test_(to_test), from_test_(from_test) {}
  void send(const std::string& line);
  // Blocks until the test says go on.
  void wait_go();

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

  explicit PtyJob(std::function<int(JobChannel&)> scenario, PtyJobOptions options = {});
  ~PtyJob();
  PtyJob(const PtyJob&) = delete;
  PtyJob& operator=(const PtyJob&) = delete;

  pid_t job() const { return pty_.job(); }
  const termios& found() const { return pty_.initial_modes(); }
  termios termios_now() const { return pty_.modes_now(); }

  // The next line the job sent; empty on timeout.
  std::string line(std::chrono::milliseconds timeout = std::chrono::seconds(5));
  void go();
  void type(std::string_view bytes);
  void resize(int rows, int columns) { pty_.resize(rows, columns); }

  // What the leader saw of the job: "stopped N", "continued", "exited N",
  // "killed N"; empty on timeout.
  std::string status(std::chrono::milliseconds timeout = std::chrono::seconds(5)) {
    return pty_.report(timeout);
  }

  // Everything the job wrote to the pty so far.
  std::string output();
  // Everything the job wrote before now, for checks once it has written its
  // last or said that it waits. Its bytes reach the master side a while
  // after it wrote them, even after it ended: a mark written on the pty now
  // comes there behind all of them, and is taken out of the output.
  std::string settled_output(std::chrono::milliseconds timeout = std::chrono::seconds(10));
  // Waits until the output holds `text` after `from`; the position after
  // it, or none.
  std::optional<std::size_t> wait_output(
      std::string_view text, std::size_t from = 0,
      std::chrono::milliseconds timeout = std::chrono::seconds(5));
  // Waits until `done(termios)` holds for the pty's state.
  bool wait_termios(const std::function<bool(const termios&)>& done,
                    std::chrono::milliseconds timeout = std::chrono::seconds(5));
  // What the job wrote to its standard output pipe.
  std::string stdout_pipe();

 private:
  // In the job: its standard streams, environment and scenario.
  [[noreturn]] void run_job(const std::function<int(JobChannel&)>& scenario, int to_test[2],
                            int from_test[2], int in[2], int out[2]);
  void read_master();
  // With mutex_ held, before the queries in the output are looked for: the
  // marks of settled_output() that have come whole, counted and taken out.
  void take_out_marks();

  static constexpr std::string_view kMark = "\x1f-pty-job-mark-\x1f";

  PtyJobOptions options_;
  PtySessionLeader pty_;
  int from_job_ = -1;
  int to_job_ = -1;
  int stdout_pipe_ = -1;
  std::string job_lines_;

  std::thread reader_;
  std::atomic<bool> stop_{false};
  std::mutex mutex_;
  int marks_written_ = 0;  // guarded by mutex_, as are the two below
  int marks_seen_ = 0;
  std::size_t mark_search_ = 0;
  std::condition_variable grew_;
  std::string output_;
};

}  // namespace vballs::test_support
