#include "tests/dos/dosbox_process.h"

#include <gtest/gtest.h>

#include <fstream>

namespace vballs::dos_test {
namespace {

// Quick to start and to end, 1:1 pixels in a window, the emulated machine
// as fast as the host allows (the PIT keeps emulated time whatever the speed).
constexpr const char* kBaseSettings[] = {
    "[sdl]", "output=surface", "[render]", "scaler=none", "frameskip=0", "[cpu]", "cycles=max",
};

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
  std::vector<std::string> argv = {"dosbox", "-conf", settings.string(), "-noautoexec", "-c",
                                   // DOSBox's shell takes a path with spaces in double quotes.
                                   "MOUNT C \"" + options_.drive_c.string() + "\"", "-c", "C:"};
  for (const std::string& command : options_.commands) {
    argv.push_back("-c");
    argv.push_back(command);
  }
  argv.push_back("-c");
  argv.push_back("EXIT");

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
  return process_.start(
      {.argv = argv,
       .environment = test_support::environment_with(std::move(env), {"HOME=", "SDL_", "DISPLAY="}),
       .log = (options_.home / "dosbox.log").string()});
}

bool DosboxProcess::running() { return process_.running(); }

std::optional<int> DosboxProcess::wait_exit(std::chrono::milliseconds timeout) {
  const std::optional<int> status = process_.wait(timeout);
  if (!status) return std::nullopt;
  return test_support::exit_code_of(*status);
}

std::string DosboxProcess::describe() const { return process_.describe("DOSBox"); }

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
