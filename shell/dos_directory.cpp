#include "shell/dos_directory.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>

#include "platform/posix/files/dos_entry_lookup.h"

namespace vballs::shell {
namespace {

bool is_path_separator(char c) { return c == '\\' || c == '/'; }

bool is_directory(const std::string& path) {
  struct stat status {};
  return ::stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

// The host name of the directory `component` in `directory`, found as typed
// or by its DOS name: the component read as DOS reads it (upper case, each
// field cut to its size), then looked up as the launcher's file layer looks
// names up.
std::optional<std::string> find_directory(const std::string& directory,
                                          std::string_view component) {
  if (component == "." || component == "..") return std::string(component);
  if (is_directory(path_in(directory, component))) return std::string(component);
  const std::optional<DosPattern> wanted = parse_pattern(component);
  if (!wanted || wanted->has_wildcards()) return std::nullopt;
  const posix::DirectoryListing listing = posix::list_directory(directory);
  return posix::find_dos_spelling(
      listing.names, dos_text(wanted->upper),
      [&](const std::string& host_name) { return is_directory(path_in(directory, host_name)); });
}

}  // namespace

std::string path_in(const std::string& directory, std::string_view name) {
  if (directory == ".") return std::string(name);
  if (directory.ends_with('/')) return directory + std::string(name);
  return directory + '/' + std::string(name);
}

std::optional<TypedPath> resolve_typed_path(std::string_view typed) {
  const auto last = std::find_if(typed.rbegin(), typed.rend(), is_path_separator);
  if (last == typed.rend()) return TypedPath{".", std::string(typed)};
  const std::size_t split = static_cast<std::size_t>(typed.rend() - last) - 1;
  const std::string_view directory_part = typed.substr(0, split);

  std::string directory = is_path_separator(typed.front()) ? "/" : ".";
  std::size_t at = 0;
  while (at < directory_part.size()) {
    std::size_t end = at;
    while (end < directory_part.size() && !is_path_separator(directory_part[end])) ++end;
    if (end > at) {
      const std::optional<std::string> found =
          find_directory(directory, directory_part.substr(at, end - at));
      if (!found) return std::nullopt;
      directory = directory == "." ? *found : path_in(directory, *found);
    }
    at = end + 1;
  }
  return TypedPath{directory, std::string(typed.substr(split + 1))};
}

std::vector<DirectoryEntry> dos_entries(const std::string& directory) {
  std::vector<DirectoryEntry> entries;
  const posix::DirectoryListing listing = posix::list_directory(directory);
  for (const std::string& host_name : listing.names) {
    const std::optional<DosName> name = dos_name_of(host_name);
    if (!name) continue;
    // The entry's own type: a link to a file is no file of the directory.
    struct stat status {};
    const bool is_file =
        ::lstat(path_in(directory, host_name).c_str(), &status) == 0 && S_ISREG(status.st_mode);
    entries.push_back({host_name, *name, is_file});
  }
  std::sort(entries.begin(), entries.end(), [](const DirectoryEntry& a, const DirectoryEntry& b) {
    return a.host_name < b.host_name;
  });
  for (DirectoryEntry& entry : entries) {
    entry.name_shared =
        std::count_if(entries.begin(), entries.end(), [&](const DirectoryEntry& other) {
          return other.dos_name == entry.dos_name;
        }) > 1;
  }
  return entries;
}

bool first_of_its_name(const std::vector<DirectoryEntry>& entries, const DirectoryEntry& entry) {
  for (const DirectoryEntry& other : entries) {
    if (other.dos_name == entry.dos_name) return &other == &entry;
  }
  return false;
}

std::vector<DirectoryEntry> matching_files(const std::vector<DirectoryEntry>& entries,
                                           const DosPattern& pattern) {
  std::vector<DirectoryEntry> found;
  std::copy_if(entries.begin(), entries.end(), std::back_inserter(found),
               [&](const DirectoryEntry& entry) {
                 return entry.is_file && matches(pattern, entry.dos_name);
               });
  return found;
}

TypedMatches find_typed_matches(std::string_view typed) {
  TypedMatches found;
  const std::optional<TypedPath> typed_path = resolve_typed_path(typed);
  if (!typed_path) return found;
  found.directory = typed_path->directory;
  found.pattern = parse_pattern(typed_path->name);
  if (found.pattern) found.files = matching_files(dos_entries(found.directory), *found.pattern);
  return found;
}

std::string absolute_directory(const std::string& directory) {
  std::error_code error;
  const std::filesystem::path absolute = std::filesystem::absolute(directory, error);
  if (error) return directory;
  return absolute.lexically_normal().string();
}

}  // namespace vballs::shell
