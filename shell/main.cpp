// vballs-shell /C "command line": the DOS command interpreter's one-command
// form, for POSIX hosts. Carries out RENAME, ERASE, ATTRIB and LOADHIGH in
// the current directory, as DOS does, and exits. Keys typed meanwhile wait
// for whatever reads next, as in the PC's keyboard buffer: unechoed while a
// command that reads none runs, for LOADHIGH's program in the terminal's
// own mode.

#include <iostream>
#include <optional>
#include <string>
#include <string_view>

#include "shell/commands.h"
#include "shell/quiet_keyboard.h"

namespace {

constexpr std::string_view kUsage =
    "Usage: vballs-shell /C COMMAND-LINE\n"
    "Carries out one DOS command line in the current directory and exits.\n"
    "Commands: RENAME (REN), ERASE (DEL), ATTRIB, LOADHIGH (LH).\n";

}  // namespace

int main(int argc, char** argv) {
  const std::string_view first = argc > 1 ? argv[1] : "";
  if (first == "--help" || first == "/?") {
    std::cout << kUsage;
    return 0;
  }
  if (!(first.starts_with("/C") || first.starts_with("/c"))) {
    std::cerr << kUsage;
    return 2;
  }
  // Like COMMAND.COM, everything after /C is the command line: "/Cren a b"
  // as well as "/C" "ren a b", or the words of an unquoted shell command.
  std::string line(first.substr(2));
  for (int i = 2; i < argc; ++i) {
    if (!line.empty()) line += ' ';
    line += argv[i];
  }
  std::optional<vballs::shell::QuietKeyboard> quiet;
  if (!vballs::shell::command_reads_keys(line)) quiet.emplace();
  vballs::shell::Console console{std::cout, std::cin, quiet ? &*quiet : nullptr};
  const int status = vballs::shell::run_command_line(line, console);
  std::cout.flush();
  return status;
}
