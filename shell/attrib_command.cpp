// ATTRIB [+R | -R] [+A | -A] [files], as DOS's: sets or clears the read-only
// attribute of every match, or without a flag lists each match with its
// archive and read-only columns. A host file has no archive bit to keep, so
// every file shows A, as DOSBox shows it, and +A and -A change nothing. The
// system and hidden attributes have no host counterpart and are refused.

#include <signal.h>

#include <ostream>

#include "shell/command_line.h"
#include "shell/commands.h"
#include "shell/dos_directory.h"
#include "shell/file_attributes.h"
#include "shell/messages.h"

namespace vballs::shell {
namespace {

enum class ReadOnlyChange { none, set, clear };

// SIGTERM and SIGHUP wait until every match is done, as the keyboard's
// signals do (quiet_keyboard.h), and end the command then: a protection
// stopped halfway would leave some files protected and others not, and
// the -R after it would find no record on those +R never came to.
class EndingSignalsHeld {
 public:
  EndingSignalsHeld() {
    sigset_t ending;
    sigemptyset(&ending);
    sigaddset(&ending, SIGTERM);
    sigaddset(&ending, SIGHUP);
    ::sigprocmask(SIG_BLOCK, &ending, &previous_);
  }
  ~EndingSignalsHeld() { ::sigprocmask(SIG_SETMASK, &previous_, nullptr); }
  EndingSignalsHeld(const EndingSignalsHeld&) = delete;
  EndingSignalsHeld& operator=(const EndingSignalsHeld&) = delete;

 private:
  sigset_t previous_;
};

// "  A    R     /games/vortano/SCORE1.DAT": DOS's columns for A, S, H and R,
// then the full name.
void list_entry(std::ostream& out, const std::string& full_name, bool read_only) {
  out << "  A    " << (read_only ? 'R' : ' ') << "     " << shown_safely(full_name) << '\n';
}

}  // namespace

int change_attributes(std::string_view tail, Console& console) {
  std::ostream& out = console.out;
  const Parameters parameters = split_parameters(tail);
  if (refuse_switches(parameters, out)) return 0;
  ReadOnlyChange change = ReadOnlyChange::none;
  bool any_flag = false;
  std::vector<std::string> names;
  for (const std::string& word : parameters.names) {
    const bool is_flag = (word.front() == '+' || word.front() == '-');
    if (!is_flag) {
      names.push_back(word);
      continue;
    }
    any_flag = true;
    const std::string flag = dos_upper(word);
    if (flag == "+R" || flag == "-R") {
      change = flag == "+R" ? ReadOnlyChange::set : ReadOnlyChange::clear;
    } else if (flag != "+A" && flag != "-A") {
      out << message::kInvalidParameter << shown_safely(word) << '\n';
      return 0;
    }
  }
  if (names.size() > 1) {
    out << message::kTooManyParameters << shown_safely(names[1]) << '\n';
    return 0;
  }
  const std::string typed = names.empty() ? std::string("*.*") : names.front();

  const TypedMatches found = find_typed_matches(typed);
  const std::vector<DirectoryEntry>& files = found.files;
  if (files.empty()) {
    out << message::kFileNotFoundDash << shown_safely(dos_upper(typed)) << '\n';
    return 0;
  }

  const std::string directory = absolute_directory(found.directory);
  const EndingSignalsHeld held;
  for (const DirectoryEntry& file : files) {
    const std::string path = path_in(found.directory, file.host_name);
    bool changed = true;
    switch (change) {
      case ReadOnlyChange::none:
        if (!any_flag) {
          const std::optional<bool> read_only = read_only_state(path);
          if (read_only) list_entry(out, path_in(directory, file.host_name), *read_only);
        }
        break;
      case ReadOnlyChange::set:
        changed = make_read_only(path);
        break;
      case ReadOnlyChange::clear:
        changed = make_writable(path);
        break;
    }
    if (!changed)
      out << message::kAccessDeniedDash << shown_safely(path_in(directory, file.host_name)) << '\n';
  }
  return 0;
}

}  // namespace vballs::shell
