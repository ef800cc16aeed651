#pragma once

// The test's side of the paced stand-in interpreter (paced_interpreter.cpp),
// which holds every command until the test lets it go, so that keys can be
// typed while a command runs, or the run ended there.

#include <sys/types.h>

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/e2e/pty_session.h"

namespace vballs::e2e {

class PacedCommands {
 public:
  // `directory` is where the stand-in and the test meet; it must exist.
  explicit PacedCommands(std::filesystem::path directory);

  static std::filesystem::path interpreter();
  // The environment entry that tells the stand-in where to meet.
  std::string environment() const;
  // The entry that makes it hold each command a second time, once it has
  // run and before it returns.
  static std::string holding_after() { return "VBALLS_E2E_PACE_AFTER=1"; }

  // How many commands have started so far.
  std::size_t started() const;
  // Whether the command of `line` has run and is held after it (or was),
  // with holding_after(); a command that a signal ended before it ran never
  // has.
  bool has_finished(const std::string& line) const;
  // The process of the stand-in that started last; -1 before the first.
  pid_t holder() const;
  // Waits until the `number`th command (from 1) has started and is held,
  // reading the session's output meanwhile.
  bool wait_started(PtySession& session, std::size_t number,
                    std::chrono::milliseconds timeout = patience());
  // Lets the held command go on.
  void go();
  // Lets every command from the `number`th on go on as it starts, until the
  // session has ended; false when one did not start.
  bool go_on_from(PtySession& session, std::size_t number, std::size_t last = 10);
  // Lets every hold go, before and after each command, whatever the
  // commands are, until the session has ended (true) or the time is up.
  bool go_until_ended(PtySession& session, std::chrono::milliseconds timeout = patience());

 private:
  std::filesystem::path directory_;
};

}  // namespace vballs::e2e
