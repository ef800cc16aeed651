/*
 * Runs `dosbox -c exit` once without display or sound and turns the outcome into text: empty when
 * it exits with status 0, else a reason that a test can show when it skips. The environment is
 * built first, then the child is started with its streams on /dev/null and polled until it ends or
 * 30 seconds pass.
 */
#include "tests/e2e/dosbox_available.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

extern char** environ;

namespace vballs::e2e {

std::string why_dosbox_cannot_start(const test_support::ScratchDir& scratch) {
  std::string home = "HOME=" + scratch.subdir("home");
  std::vector<std::string> entries = {home, "SDL_VIDEODRIVER=dummy", "SDL_AUDIODRIVER=dummy"};
  for (char** e = environ; *e != nullptr; ++e) {
    std::string_view entry(*e);
    // The entries set above must stay the only ones of their names, since with duplicates it is
    // open which one the child would find.
    if (entry.rfind("HOME=", 0) != 0 && entry.rfind("SDL_", 0) != 0) entries.emplace_back(entry);
  }
  std::vector<char*> envp;
  // Pointers are taken only once `entries` is complete: a later push_back could move the strings
  // and leave them dangling.
  for (std::string& entry : entries) envp.push_back(entry.data());
  envp.push_back(nullptr);
  std::string program = "dosbox";
  std::string exit_command = "-c";
  std::string exit_word = "exit";
  char* argv[] = {program.data(), exit_command.data(), exit_word.data(), nullptr};

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = -1;
  int failed = posix_spawnp(&pid, "dosbox", &actions, nullptr, argv, envp.data());
  posix_spawn_file_actions_destroy(&actions);
  // posix_spawnp returns the error number itself, so that value, not errno, goes to strerror.
  if (failed != 0) return "dosbox cannot be run: " + std::string(std::strerror(failed));

  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  int status = 0;
  while (::waitpid(pid, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > deadline) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, &status, 0);
      return "dosbox did not end within 30 s";
    }
    // Waiting for another process's end has no descriptor to block on here.
    ::usleep(20000);
  }
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return "dosbox failed to start headless";
  return "";
}

}  // namespace vballs::e2e
