#pragma once

// Host directories seen through DOS names: what a typed path names, and
// which entries a pattern matches.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "shell/dos_name.h"

namespace vballs::shell {

// A typed path taken apart: the host directory it names ("." for the
// current one) and its last part, still as typed.
struct TypedPath {
  std::string directory;
  std::string name;
};

// Splits at the last '\' or '/' and finds each directory on the way, by its
// host name or else case-insensitively by its DOS name ("games\vortano\*.dat"
// finds GAMES/Vortano/). A leading separator starts at the host's root.
// Nothing when a directory on the way is missing.
std::optional<TypedPath> resolve_typed_path(std::string_view typed);

struct DirectoryEntry {
  std::string host_name;
  DosName dos_name;
  // A regular file; never a symbolic link (DOS has none), wherever it
  // points.
  bool is_file = false;
  // Another entry of the directory, of any kind, has this DOS name in
  // another letter case (USER.TXT beside user.txt), which DOS cannot hold:
  // the name names no one file.
  bool name_shared = false;
};

// The entries of `directory` that have DOS names, in host-name order. Names
// that are no valid 8.3 names are left out, as DOS could not name them.
std::vector<DirectoryEntry> dos_entries(const std::string& directory);

// Whether `entry` is the first of `entries` to bear its DOS name: a name
// that several entries share is reported once.
bool first_of_its_name(const std::vector<DirectoryEntry>& entries, const DirectoryEntry& entry);

// The files among `entries` that `pattern` matches.
std::vector<DirectoryEntry> matching_files(const std::vector<DirectoryEntry>& entries,
                                           const DosPattern& pattern);

// The files a typed name (with wildcards) stands for, and where they are.
// `files` is empty when a directory on the way is missing or the last part
// is no valid pattern; `pattern` is then none too, or matches nothing here.
struct TypedMatches {
  std::string directory;
  std::optional<DosPattern> pattern;
  std::vector<DirectoryEntry> files;
};
TypedMatches find_typed_matches(std::string_view typed);

// `directory` + '/' + `name`, without a leading "./".
std::string path_in(const std::string& directory, std::string_view name);

// The absolute form of `directory`, for listings.
std::string absolute_directory(const std::string& directory);

}  // namespace vballs::shell
