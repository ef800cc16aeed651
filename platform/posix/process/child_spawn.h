#pragma once

// Starting a program with the signal state it should find, the one way
// for the launcher (the command interpreter) and vballs-shell (the program
// LOADHIGH runs). posix_spawn's attributes set the child's dispositions and
// mask between its fork and its exec: the parent's own stay untouched on
// every path, and no code of ours runs in the child.

#include <signal.h>
#include <sys/types.h>

#include <cstdint>

namespace vballs::posix {

enum class ChildSignals : std::uint8_t {
  // Every signal at its default and none blocked, as a fresh program
  // starts: ignored signals and the mask survive exec, and the launcher
  // ignores some (SIGXFSZ, the keyboard's) and blocks the terminal's. But
  // for those the caller names as ignored by whoever started it (nohup's
  // SIGHUP), which the program is to find ignored too.
  fresh,
  // The keyboard's (SIGINT, SIGQUIT), which the parent ignores while it
  // waits (KeyboardSignalsIgnored), at their default; every other
  // disposition and the mask as the parent has them, as system() leaves
  // them: what the parent's own parent chose to ignore (nohup's SIGHUP)
  // stays ignored for the program.
  keyboard_at_default,
};

enum class ChildOutput : std::uint8_t {
  shared,
  discarded,  // standard output and error to /dev/null
};

struct SpawnedChild {
  pid_t pid = 0;
  int error = 0;  // posix_spawn's error number; 0 when the program started
};

// Starts the program at the path `argv[0]` (no PATH search) with the
// arguments `argv` (ending in a null pointer) and the environment.
// `kept_ignored`, for ChildSignals::fresh: the signals left ignored.
// `mask`, for ChildSignals::keyboard_at_default: the mask the program
// starts with, where the caller blocks signals of its own meanwhile (null:
// the caller's).
SpawnedChild spawn_child(char* const argv[], ChildSignals signals,
                         ChildOutput output = ChildOutput::shared,
                         const sigset_t* kept_ignored = nullptr, const sigset_t* mask = nullptr);

}  // namespace vballs::posix
