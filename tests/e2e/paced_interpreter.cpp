// A stand-in for the command interpreter that takes its time, for the tests
// of keys typed while commands run and of runs ended while they run:
//
//   paced_interpreter /C "command line"
//
// It carries out the command as vballs-shell does, keyboard and all (its
// own code: quiet unless the command's program reads keys), but holds it
// until the test lets it go. $VBALLS_E2E_PACE names a directory: the
// stand-in writes its process id to the file "pid" there, appends the
// command line to its file "started", waits until a file "go" appears
// there, removes it and carries out the command. With $VBALLS_E2E_PACE_AFTER
// set it holds once more when the command has run: it appends the line to
// "finished" and waits for "go" again before it returns.

#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <optional>
#include <string>
#include <thread>

#include "shell/commands.h"
#include "shell/quiet_keyboard.h"

namespace {

// Long enough for any test; a test that never lets go fails on its own.
constexpr std::chrono::seconds kLongestHold{60};

void wait_to_go(const std::string& directory) {
  const std::string go = directory + "/go";
  const auto deadline = std::chrono::steady_clock::now() + kLongestHold;
  while (::unlink(go.c_str()) != 0 && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3 || (std::string_view(argv[1]) != "/C" && std::string_view(argv[1]) != "/c"))
    return 2;
  const std::string line = argv[2];
  std::optional<vballs::shell::QuietKeyboard> quiet;
  if (!vballs::shell::command_reads_keys(line)) quiet.emplace();

  const char* directory = std::getenv("VBALLS_E2E_PACE");
  if (directory != nullptr) {
    std::ofstream(std::string(directory) + "/pid", std::ios::trunc) << ::getpid() << '\n';
    std::ofstream(std::string(directory) + "/started", std::ios::app) << line << '\n';
    wait_to_go(directory);
  }
  vballs::shell::Console console{std::cout, std::cin, quiet ? &*quiet : nullptr};
  const int status = vballs::shell::run_command_line(line, console);
  std::cout.flush();
  if (directory != nullptr && std::getenv("VBALLS_E2E_PACE_AFTER") != nullptr) {
    std::ofstream(std::string(directory) + "/finished", std::ios::app) << line << '\n';
    wait_to_go(directory);
  }
  return status;
}
