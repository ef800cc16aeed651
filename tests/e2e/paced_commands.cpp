#include "tests/e2e/paced_commands.h"

#include <fstream>

namespace vballs::e2e {

namespace fs = std::filesystem;

PacedCommands::PacedCommands(fs::path directory) : directory_(std::move(directory)) {}

fs::path PacedCommands::interpreter() { return VBALLS_E2E_PACED; }

std::string PacedCommands::environment() const { return "VBALLS_E2E_PACE=" + directory_.string(); }

std::size_t PacedCommands::started() const {
  std::ifstream in(directory_ / "started");
  std::size_t count = 0;
  for (std::string line; std::getline(in, line);) ++count;
  return count;
}

bool PacedCommands::has_finished(const std::string& line) const {
  std::ifstream in(directory_ / "finished");
  for (std::string done; std::getline(in, done);) {
    if (done == line) return true;
  }
  return false;
}

pid_t PacedCommands::holder() const {
  std::ifstream in(directory_ / "pid");
  pid_t pid = -1;
  in >> pid;
  return in ? pid : -1;
}

bool PacedCommands::wait_started(PtySession& session, std::size_t number,
                                 std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (started() < number) {
    if (!session.running() || std::chrono::steady_clock::now() >= deadline) return false;
    // The stand-in writes nothing on the screen to wake this: look again
    // after a short read of the output.
    session.wait_until([](const VtermScreen&) { return false; }, std::chrono::milliseconds(2));
  }
  return true;
}

void PacedCommands::go() { std::ofstream(directory_ / "go"); }

bool PacedCommands::go_on_from(PtySession& session, std::size_t number, std::size_t last) {
  for (std::size_t i = number; i <= last; ++i) {
    if (!wait_started(session, i)) return false;
    go();
  }
  return true;
}

bool PacedCommands::go_until_ended(PtySession& session, std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  const fs::path go = directory_ / "go";
  while (session.running()) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    // A go that no hold takes yet waits for the next one.
    if (!fs::exists(go)) this->go();
    session.wait_until([](const VtermScreen&) { return false; }, std::chrono::milliseconds(2));
  }
  std::error_code ignored;
  fs::remove(go, ignored);
  return true;
}

}  // namespace vballs::e2e
