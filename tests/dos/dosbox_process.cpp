#include "tests/dos/dosbox_process.h"

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <fstream>
#include <sstream>

#include "tests/support/scratch_dir.h"
#include "tests/support/test_files.h"

extern char** environ;

namespace vballs::dos_test {
namespace {

// Quick to start and to end, 1:1 pixels in a window, the emulated machine
// as fast as the host allows (the PIT keeps emulated time whatever the speed).
constexpr const char* kBaseSettings[] = {
    "[sdl]", "output=surface", "[render]", "scaler=none", "frameskip=0", "[cpu]", "cycles=max",
};

std::string quoted(const std::string& text) { return "\"" + text + "\""; }

// As a shell gives it: the exit code, or 128 and the signal that ended it.
int exit_code_of(int status) {
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

}  // namespace

DosboxProcess::DosboxProcess(DosboxOptions options) : options_(std::move(options)) {}

DosboxProcess::~DosboxProcess() { process_.end(std::chrono::milliseconds(0)); }

bool DosboxProcess::start() {
  fs::create_directories(options_.home);
  fs::path settings = options_.home / "vballs-test.conf";
  {
    std::ofstream out(settings);
    for (const char* line : kBaseSettings) out << line << "\n";
    for (const std::string& line : options_.settings) out << line << "\n";
  }
  log_ = options_.home / "dosbox.log";

  argv_ = {"dosbox",      "-conf", settings.string(),
           "-noautoexec", "-c",    "MOUNT C " + quoted(options_.drive_c.string()),
           "-c",          "C:"};
  for (const std::string& command : options_.commands) {
    argv_.push_back("-c");
    argv_.push_back(command);
  }
  argv_.push_back("-c");
  argv_.push_back("EXIT");

  std::vector<std::string> env = {"HOME=" + options_.home.string()};
  if (options_.display.empty()) {
    env.push_back("SDL_VIDEODRIVER=dummy");
  } else {
    env.push_back("SDL_VIDEODRIVER=x11");
    env.push_back("DISPLAY=" + options_.display);
  }
  if (options_.audio_file) {
    env.push_back("SDL_AUDIODRIVER=disk");
    env.push_back("SDL_DISKAUDIOFILE=" + options_.audio_file->string());
    // The delay that comes nearest to DOSBox's own pace (docs/dosbox.md).
    env.push_back("SDL_DISKAUDIODELAY=21");
  } else {
    env.push_back("SDL_AUDIODRIVER=dummy");
  }
  for (char** e = environ; *e != nullptr; ++e) {
    std::string_view entry(*e);
    if (entry.starts_with("HOME=") || entry.starts_with("SDL_") || entry.starts_with("DISPLAY=")) {
      continue;
    }
    env.emplace_back(entry);
  }

  if (!process_.start({.argv = argv_, .environment = env, .log = log_.string()})) {
    failure_ = process_.failure();
    return false;
  }
  return true;
}

bool DosboxProcess::running() { return process_.running(); }

std::optional<int> DosboxProcess::wait_exit(std::chrono::milliseconds timeout) {
  const std::optional<int> status = process_.wait(timeout);
  if (!status) return std::nullopt;
  return exit_code_of(*status);
}

std::string DosboxProcess::describe() const {
  std::ostringstream out;
  out << "DOSBox:";
  for (const std::string& a : argv_) out << " " << quoted(a);
  out << "\n";
  if (!failure_.empty()) out << failure_ << "\n";
  if (const std::optional<int> status = process_.status()) {
    out << "exit status " << exit_code_of(*status) << "\n";
  }
  out << "its output:\n" << test_support::read_file(log_.string());
  return out.str();
}

::testing::AssertionResult run_dosbox(const DosboxOptions& options,
                                      std::chrono::milliseconds timeout) {
  DosboxProcess dosbox(options);
  if (!dosbox.start()) return ::testing::AssertionFailure() << dosbox.describe();
  std::optional<int> status = dosbox.wait_exit(timeout);
  if (!status) {
    return ::testing::AssertionFailure() << "still running after " << timeout.count() << " ms\n"
                                         << dosbox.describe();
  }
  if (*status != 0) return ::testing::AssertionFailure() << dosbox.describe();
  return ::testing::AssertionSuccess();
}

}  // namespace vballs::dos_test
