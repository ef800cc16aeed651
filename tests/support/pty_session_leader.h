#pragma once

// A pseudo-terminal with a session leader on it, as a login shell is: the
// leader owns the terminal as its controlling terminal and runs one job in a
// process group of its own, in the terminal's foreground, so that Ctrl+C,
// job-control stops and resizes reach the job as they would from a shell.
// The job shares no descriptor of the harness: the leader closes the
// terminal's master side before it starts the job, and every descriptor it
// holds itself once the job runs.
// Both go with the test however it ends: the leader is a child of the test
// (child_process.h), the job's group is guarded by exit_cleanup.h; the job
// does not die with its leader, as a program does not die with the shell of
// a terminal that closes.

#include <sys/types.h>
#include <termios.h>

#include <chrono>
#include <functional>
#include <string>

namespace vballs::test_support {

// What the leader does while the job runs.
enum class LeaderWatch {
  // Reports each change of the job's state as a line: "stopped N",
  // "continued", then "exited N" or "killed N" as it ends.
  reports_job_states,
  // Ends as the job ended: with its exit code, or by the same signal.
  ends_as_the_job_ended,
};

class PtySessionLeader {
 public:
  PtySessionLeader() = default;
  // Closes the harness's descriptors; ending and reaping the processes is
  // for the owner, who knows how its job should end.
  ~PtySessionLeader();
  PtySessionLeader(const PtySessionLeader&) = delete;
  PtySessionLeader& operator=(const PtySessionLeader&) = delete;

  // Opens the terminal at that size, both sides close-on-exec. False, with
  // the reason in failure(), when there is no pseudo-terminal to be had.
  bool open(int rows, int columns);

  // Forks the leader, which forks `job`. The job runs once it is in the
  // foreground (with `controlling_terminal` false, the terminal is nobody's
  // controlling terminal and the job only has a process group of its own);
  // it must not return (it execs or _exits; a return ends it with 127).
  // Both run without core files. True once the leader has said the job's
  // process id; false, with the reason in failure(), when it could not.
  bool start(const std::function<void()>& job, LeaderWatch watch, bool controlling_terminal = true);

  int master() const { return master_; }
  // Closes the master side: the terminal hangs up (-1 from here on).
  void close_master();
  int slave() const { return slave_; }
  pid_t leader() const { return leader_; }
  pid_t job() const { return job_; }
  // The terminal's modes when it was opened, and now.
  const termios& initial_modes() const { return initial_modes_; }
  termios modes_now() const;
  // The terminal window takes another size: the kernel sends SIGWINCH to
  // the foreground job.
  void resize(int rows, int columns);
  // The leader's next report of the job's state (reports_job_states); empty
  // on timeout or once the leader has ended.
  std::string report(std::chrono::milliseconds timeout = std::chrono::seconds(5));
  const std::string& failure() const { return failure_; }

 private:
  [[noreturn]] void run_leader(const std::function<void()>& job, LeaderWatch watch,
                               bool controlling_terminal, int report_fd);

  int master_ = -1;
  int slave_ = -1;
  int report_ = -1;  // our end of the leader's report pipe
  std::string pending_reports_;
  termios initial_modes_{};
  pid_t leader_ = -1;
  pid_t job_ = -1;
  std::string failure_;
};

}  // namespace vballs::test_support
