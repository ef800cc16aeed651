#pragma once

// The test's side of the fault shim (fault_shim.cpp): the environment that
// preloads it into the launcher and everything the launcher starts, with the
// faults asked for, and the meeting place where it holds a call.

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/e2e/pty_session.h"

namespace vballs::faults {

class SyscallFaults {
 public:
  // `directory` is where the shim and the test meet; it must exist.
  explicit SyscallFaults(std::filesystem::path directory);

  static std::filesystem::path library();

  // Every call the shim sees, one line each, in the order they came.
  SyscallFaults& log_calls();
  // fsync and fdatasync of regular files fail with `errno_value`.
  SyscallFaults& fail_fsync(int errno_value);
  // renameat2 fails as where the file system lacks RENAME_NOREPLACE.
  SyscallFaults& without_renameat2();
  // Holds the `nth` call (from 1) of `call` on a file named `name`.
  SyscallFaults& hold(const std::string& call, const std::string& name, int nth);

  // Whether a call is to be held.
  bool holds() const { return holds_; }

  // The environment entries for the run; none when nothing was asked for.
  std::vector<std::string> environment() const;

  // Waits until the call asked for is held, reading the session's output
  // meanwhile; false when the session ended or the deadline passed first.
  bool wait_held(e2e::PtySession& session, std::chrono::milliseconds timeout = e2e::patience());
  // The process that the held call stopped.
  pid_t holder() const;
  // Lets the held call go on.
  void go();

  std::vector<std::string> log() const;

 private:
  std::filesystem::path directory_;
  std::vector<std::string> entries_;
  bool holds_ = false;
};

}  // namespace vballs::faults
