#pragma once

// The children of a test that go when the test goes: the programs a test
// starts (sound servers, emulators, an X server, the program under test)
// and processes forked to run a function (a busy loop, a session leader).
// Each runs in a process group of its own, or a session, which is ended
// with it; the group is guarded by exit_cleanup.h for as long as it runs;
// and the child asks the kernel for SIGKILL at its parent's death
// (PR_SET_PDEATHSIG), so that even a test killed outright takes it along.
//
// The kernel sends that signal when the *thread* that forked the child
// ends, not the process: start children from a thread that outlives them
// (the test's own).

#include <sys/types.h>

#include <chrono>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vballs::test_support {

enum class ChildGroup {
  own_group,    // a process group of its own: the terminal's Ctrl+C is the test's
  own_session,  // a session of its own: no controlling terminal
};

// Forks a child that dies with this process. In the child (0 returned): in
// its group or session, with SIGKILL asked for at its parent's death (and
// taken at once should the parent have died already), no signal blocked;
// it may only do what is safe after a fork in a process with threads (no
// heap, no locks) and must end with _exit or an exec. In this process: the
// child's id, its group guarded until release_group (exit_cleanup.h); or -1
// with errno set.
pid_t fork_child(ChildGroup group);

struct ChildCommand {
  // argv[0] is looked up on PATH unless it holds a '/'.
  std::vector<std::string> argv = {};
  // "NAME=value" each; none: this process's environment.
  std::optional<std::vector<std::string>> environment = std::nullopt;
  std::string input = "/dev/null";  // its standard input
  std::string log = {};             // standard output and error, emptied first; "": /dev/null
  std::string directory = {};       // where it starts; "": here
  // {ours, theirs}: our descriptor `ours` is its `theirs`, in place of
  // `input` or `log` for 0 to 2. It gets no other descriptor of ours.
  std::vector<std::pair<int, int>> descriptors = {};
  ChildGroup group = ChildGroup::own_group;
};

// Where `program` is on PATH (itself when it holds a '/'); "" when it is
// not there or not executable.
std::string program_on_path(const std::string& program);

// This process's environment without the variables whose entries begin
// with one of `left_out` ("HOME=", or "SDL_" for a family), then `entries`:
// a child's, where these are its own.
std::vector<std::string> environment_with(std::vector<std::string> entries,
                                          std::initializer_list<std::string_view> left_out);

// A wait status as a shell gives it: the exit code, or 128 and the signal
// that ended it.
int exit_code_of(int status);
// Whether a child ended by exiting with 0.
bool exited_cleanly(std::optional<int> status);

// A program started as a child of this process, ended with this object.
class ChildProcess {
 public:
  ChildProcess() = default;
  ~ChildProcess();  // ends it (end()) if it still runs
  ChildProcess(ChildProcess&& other) noexcept;
  ChildProcess& operator=(ChildProcess&& other) noexcept;
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  // Starts the program. False, with the reason in failure(), when it
  // cannot: not found, not executable, no such directory or log.
  bool start(const ChildCommand& command);
  // Starts the program and waits at most `timeout` for its end: its wait
  // status; none when it did not start or still ran (it is ended then),
  // the reason in failure().
  std::optional<int> run(const ChildCommand& command, std::chrono::milliseconds timeout);
  pid_t pid() const { return pid_; }
  // Whether it still runs; once it has ended, it is reaped here, and what
  // it left of its group is killed.
  bool running();
  // Its wait status (as waitpid gives it) once it has ended.
  std::optional<int> status() const { return status_; }
  // Waits at most `timeout` for its end: its wait status, or none while it
  // still runs.
  std::optional<int> wait(std::chrono::milliseconds timeout);
  // Sends `signal` to its process group while it runs.
  void signal_group(int signal);
  // Ends it: SIGTERM to its group, SIGKILL after `patience`; its wait
  // status (none when it never started).
  std::optional<int> end(std::chrono::milliseconds patience = std::chrono::seconds(3));
  // Why start() failed, or why it ended early as the caller tells it.
  const std::string& failure() const { return failure_; }
  // For a failure message: `name`, the command line as a shell takes it,
  // the failure, the exit status once it has ended and what it wrote to
  // its log.
  std::string describe(std::string_view name) const;

 private:
  // Whether it has ended, without reaping it.
  bool has_ended();
  void reap();

  std::vector<std::string> argv_;
  std::string log_;
  pid_t pid_ = -1;
  int pid_fd_ = -1;
  std::optional<int> status_;
  std::string failure_;
};

}  // namespace vballs::test_support
