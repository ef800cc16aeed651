// LOADHIGH (LH) [/L:...] [/S] program [parameters]: DOS loads the program
// into upper memory; here it runs the program and waits for it. A DOS
// program runs in DOSBox, a native one directly. LH's memory options mean
// nothing here and are passed over.

#include <cstdlib>
#include <cstring>
#include <ostream>

#include "shell/child_process.h"
#include "shell/commands.h"
#include "shell/dos_directory.h"
#include "shell/dos_name.h"
#include "shell/dosbox_runner.h"
#include "shell/messages.h"
#include "shell/program_search.h"

namespace vballs::shell {
namespace {

bool is_blank(char c) { return c == ' ' || c == '\t'; }

// The next blank-separated word of `text` from `at`, moving `at` past it.
std::string_view next_word(std::string_view text, std::size_t& at) {
  while (at < text.size() && is_blank(text[at])) ++at;
  // At the end of the text the loops stop with nothing between them, so the word comes back empty;
  // the callers take that as the end.
  const std::size_t start = at;
  while (at < text.size() && !is_blank(text[at])) ++at;
  return text.substr(start, at - start);
}

// Compared in upper case, so /s and /l:1 pass too. A bare /L without its colon is no memory
// option, and load_high refuses it as an invalid switch.
bool is_memory_option(std::string_view word) {
  const std::string upper = dos_upper(word);
  return upper == "/S" || upper.starts_with("/L:");
}

int run_native(const Program& program, std::string_view tail, Console& console) {
  // A bare name in the current directory gets a slash, because exec calls that search PATH do so
  // only for names without one.
  std::vector<std::string> arguments{program.directory == "."
                                         ? "./" + program.host_name
                                         : path_in(program.directory, program.host_name)};
  for (std::size_t at = 0;;) {
    // Words are cut at blanks alone and quotes are ordinary characters: the tail a "b c" becomes
    // three arguments, a, "b and c".
    const std::string_view word = next_word(tail, at);
    if (word.empty()) break;
    arguments.emplace_back(word);
  }
  // Text still in the buffer could otherwise appear after what the child writes.
  console.out << std::flush;
  const ChildResult result = run_and_wait(arguments);
  if (!result.started) {
    console.out << message::kAccessDenied << '\n';
    return 0;
  }
  return result.exit_status;
}

int run_in_dosbox(const Program& program, std::string_view tail, Console& console) {
  const char* search_path = std::getenv("PATH");
  const std::optional<std::string> dosbox = find_on_path("dosbox", search_path ? search_path : "");
  if (!dosbox) {
    console.out << shown_safely(program.dos_name)
                << " is a DOS program: it runs in DOSBox, which was not found on PATH.\n"
                << "Install DOSBox with \"sudo apt-get install dosbox\" and try again.\n";
    return 0;
  }
  const std::optional<std::vector<std::string>> command = dosbox_command(*dosbox, program, tail);
  if (!command) {
    console.out << message::kBadCommand << '\n';
    return 0;
  }
  console.out << std::flush;
  // DOSBox shares this terminal's output only when it draws there; in any other display
  // environment what it prints is discarded.
  const ChildResult result = run_and_wait(*command, dosbox_draws_in_terminal(display_environment())
                                                        ? ChildOutput::shared
                                                        : ChildOutput::discarded);
  if (!result.started) {
    console.out << "DOSBox (" << shown_safely(*dosbox)
                << ") could not be started: " << std::strerror(result.start_error) << '\n';
    return 0;
  }
  return result.exit_status;
}

}  // namespace

int load_high(std::string_view tail, Console& console) {
  std::size_t at = 0;
  std::string_view program_word;
  while (true) {
    const std::string_view word = next_word(tail, at);
    // The first word without a leading slash is the program, so switches after it are the
    // program's own. An empty word, at the end of the tail, leaves the loop too and is refused
    // below.
    if (word.empty() || word.front() != '/') {
      program_word = word;
      break;
    }
    if (!is_memory_option(word)) {
      console.out << message::kInvalidSwitch << shown_safely(word) << '\n';
      return 0;
    }
  }
  if (program_word.empty()) {
    console.out << message::kRequiredParameterMissing << '\n';
    return 0;
  }

  const std::optional<Program> program = find_program(program_word);
  if (!program) {
    console.out << message::kBadCommand << '\n';
    return 0;
  }
  // Here `at` stands just past the program word. With "/L:1 /S GAME 1" it is 12, and the program
  // gets " 1", its leading blank included.
  const std::string_view program_tail = tail.substr(at);
  switch (program->kind) {
    case ProgramKind::native:
      return run_native(*program, program_tail, console);
    case ProgramKind::dos_executable:
    case ProgramKind::dos_batch:
      return run_in_dosbox(*program, program_tail, console);
    case ProgramKind::not_runnable:
      break;
  }
  console.out << message::kAccessDenied << '\n';
  return 0;
}

}  // namespace vballs::shell
