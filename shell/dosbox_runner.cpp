#include "shell/dosbox_runner.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

namespace vballs::shell {
namespace {

bool is_executable_file(const std::string& path) {
  struct stat status {};
  return ::stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode) &&
         ::access(path.c_str(), X_OK) == 0;
}

std::string canonical(const std::string& directory) {
  std::error_code error;
  const std::filesystem::path path = std::filesystem::canonical(directory, error);
  return error ? std::string() : path.string();
}

std::string_view variable(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

}  // namespace

DisplayEnvironment display_environment() {
  return {variable("SDL_VIDEODRIVER"), variable("DISPLAY"), variable("WAYLAND_DISPLAY")};
}

bool dosbox_draws_in_terminal(const DisplayEnvironment& environment) {
  if (!environment.sdl_video_driver.empty()) return environment.sdl_video_driver == "caca";
  return environment.display.empty() && environment.wayland_display.empty();
}

std::optional<std::string> find_on_path(std::string_view name, std::string_view search_path) {
  std::size_t at = 0;
  while (at <= search_path.size()) {
    std::size_t end = search_path.find(':', at);
    if (end == std::string_view::npos) end = search_path.size();
    const std::string_view entry = search_path.substr(at, end - at);
    if (entry.starts_with('/')) {
      std::string candidate(entry);
      if (!candidate.ends_with('/')) candidate += '/';
      candidate += name;
      if (is_executable_file(candidate)) return candidate;
    }
    at = end + 1;
  }
  return std::nullopt;
}

std::optional<std::vector<std::string>> dosbox_command(const std::string& dosbox,
                                                       const Program& program,
                                                       std::string_view tail) {
  // DOS ends a command line at its CR; nothing after one may reach DOSBox's
  // shell as a command of its own.
  tail = tail.substr(0, tail.find_first_of("\r\n"));

  std::vector<std::string> command{dosbox, "-userconf", "-noautoexec", "-c", "MOUNT C ."};
  std::string drive = "C:\\";
  const std::string here = canonical(".");
  const std::string there = canonical(program.directory);
  if (here.empty() || there.empty()) return std::nullopt;
  if (there != here) {
    if (there.find('"') != std::string::npos) return std::nullopt;
    command.insert(command.end(), {"-c", "MOUNT D \"" + there + "\""});
    drive = "D:\\";
  }
  const std::string call = program.kind == ProgramKind::dos_batch ? "CALL " : "";
  command.insert(
      command.end(),
      {"-c", "C:", "-c", call + drive + program.dos_name + std::string(tail), "-c", "EXIT"});
  return command;
}

}  // namespace vballs::shell
