#pragma once

// DOSBox 0.74 started for real: a directory of the test's own mounted as C:
// and made current, DOS commands typed into DOSBox's own shell (its
// COMMAND.COM), then EXIT. Headless (SDL's dummy video and audio drivers),
// or in an X display for real key presses, and with SDL's disk audio driver
// recording what the PC speaker emulation plays.

#include <gtest/gtest.h>
#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/child_process.h"
#include "tests/support/dosbox_headless.h"

namespace vballs::dos_test {

namespace fs = std::filesystem;

struct DosboxOptions {
  fs::path drive_c;                   // mounted as C:, the current directory
  fs::path home;                      // DOSBox's HOME, for its settings and log
  std::vector<std::string> commands;  // after "C:", before "EXIT"
  // Lines added to the settings file (sections and "key=value" lines).
  std::vector<std::string> settings;
  std::string display;                 // an X display; empty: headless
  std::optional<fs::path> audio_file;  // raw samples of the disk audio driver
};

class DosboxProcess {
 public:
  explicit DosboxProcess(DosboxOptions options);
  ~DosboxProcess();  // ends DOSBox if it still runs (and with the test: child_process.h)
  DosboxProcess(const DosboxProcess&) = delete;
  DosboxProcess& operator=(const DosboxProcess&) = delete;

  // False, with the reason in describe(), when DOSBox cannot be started.
  bool start();
  // DOSBox's exit status, or none when it still runs at the deadline.
  std::optional<int> wait_exit(std::chrono::milliseconds timeout);
  bool running();
  pid_t pid() const { return process_.pid(); }
  // The command line and what DOSBox printed, for a failure message.
  std::string describe() const;

 private:
  DosboxOptions options_;
  test_support::ChildProcess process_;
};

// Runs DOSBox to its end. False with the reason when it failed to start,
// ended with another status than 0, or ran past `timeout`.
::testing::AssertionResult run_dosbox(const DosboxOptions& options,
                                      std::chrono::milliseconds timeout = std::chrono::seconds(90));

// Empty when DOSBox starts and ends here headless, else the reason.
using test_support::why_dosbox_cannot_run;

}  // namespace vballs::dos_test
