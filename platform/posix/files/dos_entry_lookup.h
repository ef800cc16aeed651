#pragma once

// Finding a DOS name in a host directory, the one lookup for the launcher's
// file layer and vballs-shell: DOS names have no letter case, host names
// do, so a name is found in any letter case (platform::same_dos_name). A
// file's name that the directory holds in two letter cases names no one
// file; a directory on a path's way is found as spelt when the directory
// holds that spelling, else as the first in name order.

#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vballs::posix {

struct DirectoryListing {
  std::vector<std::string> names;  // "." and ".." left out, in the order read
  int error = 0;                   // errno of a directory that could not be read
};

// `directory` must not be empty ("." for the current one).
DirectoryListing list_directory(const std::string& directory);

// Which entries a lookup may find (directories only, for a path's parts);
// empty: any.
using EntryFilter = std::function<bool(const std::string& host_name)>;

// Every host name among `names` that is the DOS name `wanted`, letter case
// aside, in name order: more than one where the host holds the name in
// several letter cases (USER.TXT beside user.txt), which DOS cannot.
std::vector<std::string> dos_spellings(std::span<const std::string> names, std::string_view wanted);

// The spelling of `wanted` among `names`: the exact one when present, else
// the first in name order that is the same DOS name, so that the choice
// among USER.TXT and User.txt does not hang on the order the directory
// hands them out. Nothing when none is, or none that `accept` takes.
std::optional<std::string> find_dos_spelling(std::span<const std::string> names,
                                             std::string_view wanted,
                                             const EntryFilter& accept = {});

}  // namespace vballs::posix
