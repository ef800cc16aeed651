// ERASE (DEL) files, as DOS's: wildcards and a directory allowed, read-only
// files refused with "Access denied" (unlink would not look at the file's
// own permission bits), "*.*" only after a yes to DOS's question. A name
// that the host directory holds in two letter cases is refused the same
// way, and neither entry is removed.

#include <unistd.h>

#include <cerrno>
#include <istream>
#include <ostream>
#include <string>

#include "shell/command_line.h"
#include "shell/commands.h"
#include "shell/dos_directory.h"
#include "shell/file_attributes.h"
#include "shell/messages.h"
#include "shell/quiet_keyboard.h"

namespace vballs::shell {
namespace {

bool confirmed_erase_all(Console& console) {
  std::string answer;
  bool answered = false;
  {
    // The terminal as found before the question shows: an answer typed the
    // moment it appears is echoed and edited as the player expects.
    const QuietKeyboard::Question question(console.keyboard);
    console.out << message::kDeleteAll << '\n' << message::kAreYouSure << std::flush;
    answered = static_cast<bool>(std::getline(console.in, answer));
  }
  console.out << '\n';
  const std::size_t first = answer.find_first_not_of(" \t");
  return answered && first != std::string::npos && dos_upper(answer[first]) == 'Y';
}

}  // namespace

int erase_files(std::string_view tail, Console& console) {
  std::ostream& out = console.out;
  const Parameters parameters = split_parameters(tail);
  if (refuse_switches(parameters, out)) return 0;
  if (parameters.names.empty()) {
    out << message::kRequiredParameterMissing << '\n';
    return 0;
  }
  if (parameters.names.size() > 1) {
    out << message::kTooManyParameters << shown_safely(parameters.names[1]) << '\n';
    return 0;
  }

  const TypedMatches found = find_typed_matches(parameters.names.front());
  const std::vector<DirectoryEntry>& files = found.files;
  if (files.empty()) {
    out << message::kFileNotFound << '\n';
    return 0;
  }
  if (found.pattern->matches_everything() && !confirmed_erase_all(console)) return 0;

  for (const DirectoryEntry& file : files) {
    if (file.name_shared) {
      if (first_of_its_name(files, file)) out << message::kAccessDenied << '\n';
      continue;
    }
    const std::string path = path_in(found.directory, file.host_name);
    const std::optional<bool> read_only = read_only_state(path);
    // Gone since it was listed, or now a link: not ours to remove.
    if (!read_only) {
      out << message::kFileNotFound << '\n';
      continue;
    }
    if (*read_only) {
      out << message::kAccessDenied << '\n';
      continue;
    }
    if (::unlink(path.c_str()) != 0 && errno != ENOENT) out << message::kAccessDenied << '\n';
  }
  return 0;
}

}  // namespace vballs::shell
