/*
 * Turns the caller's signal and output choices into posix_spawn attributes and file actions, then
 * starts the program with them. Each wrapper initialises its object in the constructor and keeps
 * the error number, which spawn_child checks before going on. A set-up failure returns that number
 * with pid 0, and nothing is started.
 */
#include "platform/posix/process/child_spawn.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <unistd.h>

extern char** environ;

namespace vballs::posix {
namespace {

// Owned attributes: destroyed on every path out of spawn_child.
class SpawnAttributes {
 public:
  SpawnAttributes(ChildSignals signals, const sigset_t* kept_ignored, const sigset_t* mask)
      : error_(posix_spawnattr_init(&attr_)) {
    if (error_ != 0) return;
    sigset_t to_default;
    short flags = POSIX_SPAWN_SETSIGDEF;
    if (signals == ChildSignals::fresh) {
      sigfillset(&to_default);
      // The disposition of these two cannot be changed, and asking for it could make the spawn
      // fail.
      sigdelset(&to_default, SIGKILL);
      sigdelset(&to_default, SIGSTOP);
      // Not set to their default, they keep the disposition they have here,
      // which is to be ignored.
      for (int sig = 1; kept_ignored != nullptr && sig < NSIG; ++sig) {
        struct sigaction now {};
        // A kept signal that has a handler here stays in the default set: only one ignored at this
        // moment is taken out.
        if (sigismember(kept_ignored, sig) == 1 && ::sigaction(sig, nullptr, &now) == 0 &&
            now.sa_handler == SIG_IGN)
          sigdelset(&to_default, sig);
      }
      sigset_t none;
      sigemptyset(&none);
      posix_spawnattr_setsigmask(&attr_, &none);
      flags |= POSIX_SPAWN_SETSIGMASK;
    } else {
      sigemptyset(&to_default);
      sigaddset(&to_default, SIGINT);
      sigaddset(&to_default, SIGQUIT);
      if (mask != nullptr) {
        posix_spawnattr_setsigmask(&attr_, mask);
        flags |= POSIX_SPAWN_SETSIGMASK;
      }
    }
    posix_spawnattr_setsigdefault(&attr_, &to_default);
    // A stored set counts only if its flag is given: with keyboard_at_default and a null mask,
    // SETSIGDEF stands alone and the child inherits the calling thread's mask.
    posix_spawnattr_setflags(&attr_, flags);
  }
  ~SpawnAttributes() {
    if (error_ == 0) posix_spawnattr_destroy(&attr_);
  }
  SpawnAttributes(const SpawnAttributes&) = delete;
  SpawnAttributes& operator=(const SpawnAttributes&) = delete;

  int error() const { return error_; }
  const posix_spawnattr_t* get() const { return &attr_; }

 private:
  posix_spawnattr_t attr_;
  int error_;
};

// For shared output the list stays empty, so the child inherits both streams as they are.
class FileActions {
 public:
  explicit FileActions(ChildOutput output) : error_(posix_spawn_file_actions_init(&actions_)) {
    if (error_ != 0 || output == ChildOutput::shared) return;
    error_ = posix_spawn_file_actions_addopen(&actions_, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    // Actions run in the order added: standard output is already /dev/null when standard error
    // becomes its copy.
    if (error_ == 0)
      error_ = posix_spawn_file_actions_adddup2(&actions_, STDOUT_FILENO, STDERR_FILENO);
    // The destructor skips an object with an error, so a list that was initialised but not filled
    // is released here.
    if (error_ != 0) posix_spawn_file_actions_destroy(&actions_);
  }
  ~FileActions() {
    if (error_ == 0) posix_spawn_file_actions_destroy(&actions_);
  }
  FileActions(const FileActions&) = delete;
  FileActions& operator=(const FileActions&) = delete;

  int error() const { return error_; }
  const posix_spawn_file_actions_t* get() const { return &actions_; }

 private:
  posix_spawn_file_actions_t actions_;
  int error_;
};

}  // namespace

SpawnedChild spawn_child(char* const argv[], ChildSignals signals, ChildOutput output,
                         const sigset_t* kept_ignored, const sigset_t* mask) {
  const SpawnAttributes attributes(signals, kept_ignored, mask);
  if (attributes.error() != 0) return {0, attributes.error()};
  const FileActions actions(output);
  if (actions.error() != 0) return {0, actions.error()};
  SpawnedChild child;
  // The error number is the return value, not errno.
  child.error = ::posix_spawn(&child.pid, argv[0], actions.get(), attributes.get(), argv, environ);
  return child;
}

}  // namespace vballs::posix
