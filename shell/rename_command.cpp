// RENAME (REN) source target, as DOS's: the source may hold wildcards and a
// directory, the target may hold wildcards ("ren *.txt *.bak") but no
// directory. An existing target, DOS names compared, is never overwritten.
// A name that the host directory holds in two letter cases, as source or
// as target, is refused and neither entry is touched: DOS cannot hold such
// a pair, and which of the two the player means is no one's guess.

#include <ostream>

#include "shell/command_line.h"
#include "shell/commands.h"
#include "shell/dos_directory.h"
#include "shell/messages.h"
#include "shell/rename_without_replacing.h"

namespace vballs::shell {
namespace {

bool names_a_directory(std::string_view typed) {
  return typed.find_first_of("\\/:") != std::string_view::npos;
}

// The entry that holds `name` already; null when it is free.
const DirectoryEntry* holder_of(const std::vector<DirectoryEntry>& entries, const DosName& name) {
  for (const DirectoryEntry& entry : entries) {
    if (entry.dos_name == name) return &entry;
  }
  return nullptr;
}

}  // namespace

int rename_files(std::string_view tail, Console& console) {
  std::ostream& out = console.out;
  const Parameters parameters = split_parameters(tail);
  if (refuse_switches(parameters, out)) return 0;
  if (parameters.names.size() < 2) {
    out << message::kRequiredParameterMissing << '\n';
    return 0;
  }
  if (parameters.names.size() > 2) {
    out << message::kTooManyParameters << shown_safely(parameters.names[2]) << '\n';
    return 0;
  }
  const std::string& target_typed = parameters.names[1];
  if (names_a_directory(target_typed)) {
    out << message::kInvalidParameter << shown_safely(target_typed) << '\n';
    return 0;
  }

  const std::optional<TypedPath> source = resolve_typed_path(parameters.names[0]);
  const std::optional<DosPattern> source_pattern =
      source ? parse_pattern(source->name) : std::nullopt;
  const std::optional<DosPattern> target = parse_pattern(target_typed);
  if (!source_pattern || !target) {
    out << message::kDuplicateOrNotFound << '\n';
    return 0;
  }

  std::vector<DirectoryEntry> entries = dos_entries(source->directory);
  const std::vector<DirectoryEntry> sources = matching_files(entries, *source_pattern);
  if (sources.empty()) {
    out << message::kDuplicateOrNotFound << '\n';
    return 0;
  }
  for (const DirectoryEntry& from : sources) {
    if (from.name_shared) {
      if (first_of_its_name(sources, from)) out << message::kDuplicateOrNotFound << '\n';
      continue;
    }
    const std::optional<std::string> new_name = renamed_host_name(from.dos_name, *target);
    const std::optional<DosName> new_dos_name = new_name ? dos_name_of(*new_name) : std::nullopt;
    if (!new_dos_name) {
      out << message::kDuplicateOrNotFound << '\n';
      continue;
    }
    // Renaming a file to its own DOS name counts as a duplicate too. A
    // target that is the source under a second name is a rename stopped
    // halfway, which this one finishes.
    if (const DirectoryEntry* holder = holder_of(entries, *new_dos_name)) {
      const bool finished = !holder->name_shared && holder->host_name != from.host_name &&
                            finish_halfway_rename(path_in(source->directory, from.host_name),
                                                  path_in(source->directory, holder->host_name)) ==
                                RenameOutcome::renamed;
      if (!finished) {
        out << message::kDuplicateOrNotFound << '\n';
        continue;
      }
      std::erase_if(entries,
                    [&](const DirectoryEntry& entry) { return entry.host_name == from.host_name; });
      continue;
    }
    const RenameOutcome outcome = rename_without_replacing(
        path_in(source->directory, from.host_name), path_in(source->directory, *new_name));
    if (outcome == RenameOutcome::access_denied) {
      out << message::kAccessDenied << '\n';
      continue;
    }
    if (outcome != RenameOutcome::renamed) {
      out << message::kDuplicateOrNotFound << '\n';
      continue;
    }
    for (DirectoryEntry& entry : entries) {
      if (entry.host_name == from.host_name) {
        entry.host_name = *new_name;
        entry.dos_name = *new_dos_name;
      }
    }
  }
  return 0;
}

}  // namespace vballs::shell
