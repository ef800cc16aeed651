#pragma once

// The processes of a run as /proc shows them, for ending a run from outside
// and knowing when it has ended: a run is over when no process of its
// process group is left alive, the interpreter and the game included.

#include <signal.h>
#include <sys/types.h>

#include <chrono>
#include <string>
#include <vector>

namespace vballs::faults {

struct ProcessInfo {
  pid_t pid = 0;
  pid_t parent = 0;
  pid_t group = 0;
  pid_t session = 0;
  char state = '?';  // R, S, T, Z, ...
  std::string name;  // the command's name, as /proc/PID/stat gives it
};

std::vector<ProcessInfo> processes();

// Whether `pid` exists and has not ended (a zombie has ended: its files are
// closed and it does nothing more).
bool alive(pid_t pid);

// Makes this process the reaper of the orphans of its descendants: a run
// killed from outside leaves its interpreter and game to us, not to an init
// that may never reap them. Called once, before the first run.
void become_subreaper();

// Waits until no process of `group` is alive, reaping those that have come
// to us; false at the deadline.
bool wait_group_gone(pid_t group, std::chrono::milliseconds timeout);

// Whether `signal` waits, blocked, for `pid` (or for its thread group).
bool signal_pending(pid_t pid, int signal);

}  // namespace vballs::faults
