#include "tests/support/dosbox_headless.h"

#include <sys/wait.h>

#include <chrono>
#include <optional>
#include <string_view>
#include <vector>

#include "tests/support/child_process.h"
#include "tests/support/scratch_dir.h"
#include "tests/support/test_files.h"

extern char** environ;

namespace vballs::test_support {

namespace {

std::string probe() {
  const ScratchDir scratch("vballs-dosbox-probe-");
  std::vector<std::string> entries = {"HOME=" + scratch.subdir("home"), "SDL_VIDEODRIVER=dummy",
                                      "SDL_AUDIODRIVER=dummy"};
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string_view entry(*e);
    if (!entry.starts_with("HOME=") && !entry.starts_with("SDL_")) entries.emplace_back(entry);
  }
  const std::string log = scratch / "dosbox.log";
  ChildProcess dosbox;
  if (!dosbox.start(
          {.argv = {"dosbox", "-noautoexec", "-c", "exit"}, .environment = entries, .log = log})) {
    return "DOSBox is not installed (apt-get install dosbox): " + dosbox.failure();
  }
  const std::optional<int> status = dosbox.wait(std::chrono::seconds(30));
  if (!status) return "DOSBox did not end within 30 s headless";
  if (!WIFEXITED(*status) || WEXITSTATUS(*status) != 0) {
    return "DOSBox does not start headless here:\n" + read_file(log);
  }
  return "";
}

}  // namespace

const std::string& why_dosbox_cannot_run() {
  static const std::string why = probe();
  return why;
}

}  // namespace vballs::test_support
