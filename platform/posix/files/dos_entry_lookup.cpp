#include "platform/posix/files/dos_entry_lookup.h"

#include <dirent.h>

#include <algorithm>
#include <cerrno>

#include "platform/dos_name_case.h"

namespace vballs::posix {

DirectoryListing list_directory(const std::string& directory) {
  DirectoryListing listing;
  DIR* dir = ::opendir(directory.c_str());
  if (dir == nullptr) {
    listing.error = errno;
    return listing;
  }
  for (;;) {
    errno = 0;
    const dirent* entry = ::readdir(dir);
    if (entry == nullptr) {
      listing.error = errno;  // 0 at the end; ENOENT once the directory is removed
      break;
    }
    std::string_view name = entry->d_name;
    if (name != "." && name != "..") listing.names.push_back(std::string(name));
  }
  ::closedir(dir);
  return listing;
}

std::vector<std::string> dos_spellings(std::span<const std::string> names,
                                       std::string_view wanted) {
  std::vector<std::string> found;
  for (const std::string& name : names) {
    if (platform::same_dos_name(name, wanted)) found.push_back(name);
  }
  std::sort(found.begin(), found.end());
  return found;
}

std::optional<std::string> find_dos_spelling(std::span<const std::string> names,
                                             std::string_view wanted, const EntryFilter& accept) {
  const std::string* found = nullptr;
  for (const std::string& name : names) {
    if (!platform::same_dos_name(name, wanted)) continue;
    const bool exact = name == wanted;
    if (!exact && found != nullptr && *found < name) continue;
    if (accept && !accept(name)) continue;
    found = &name;
    if (exact) break;
  }
  if (found == nullptr) return std::nullopt;
  return *found;
}

}  // namespace vballs::posix
