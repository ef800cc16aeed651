#include "platform/posix/dos_entry_lookup.h"

#include <dirent.h>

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
    if (name != "." && name != "..") listing.names.emplace_back(name);
  }
  ::closedir(dir);
  return listing;
}

std::optional<std::string> find_dos_spelling(std::span<const std::string> names,
                                             std::string_view wanted, const EntryFilter& accept) {
  const auto taken = [&](const std::string& name) { return !accept || accept(name); };
  std::optional<std::string> found;
  for (const std::string& name : names) {
    if (!platform::same_dos_name(name, wanted)) continue;
    if (name == wanted) {
      if (taken(name)) return name;
      continue;
    }
    if ((!found || name < *found) && taken(name)) found = name;
  }
  return found;
}

}  // namespace vballs::posix
