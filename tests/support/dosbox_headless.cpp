#include "tests/support/dosbox_headless.h"

#include <chrono>
#include <optional>
#include <vector>

#include "tests/support/child_process.h"
#include "tests/support/scratch_dir.h"

namespace vballs::test_support {

namespace {

std::string probe() {
  const ScratchDir scratch("vballs-dosbox-probe-");
  ChildProcess dosbox;
  if (!dosbox.start(
          {.argv = {"dosbox", "-noautoexec", "-c", "exit"},
           .environment = environment_with(
               {"HOME=" + scratch.subdir("home"), "SDL_VIDEODRIVER=dummy", "SDL_AUDIODRIVER=dummy"},
               {"HOME=", "SDL_"}),
           .log = scratch / "dosbox.log"})) {
    return "DOSBox is not installed (apt-get install dosbox): " + dosbox.failure();
  }
  const std::optional<int> status = dosbox.wait(std::chrono::seconds(30));
  if (!status) return "DOSBox did not end within 30 s headless";
  if (!exited_cleanly(status))
    return "DOSBox does not start headless here:\n" + dosbox.describe("DOSBox");
  return "";
}

}  // namespace

const std::string& why_dosbox_cannot_run() {
  static const std::string why = probe();
  return why;
}

}  // namespace vballs::test_support
