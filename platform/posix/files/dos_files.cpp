#include "platform/posix/files/dos_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/dos_file_name.h"
#include "platform/dos_name_case.h"
#include "platform/posix/dos_errors.h"
#include "platform/posix/files/dos_entry_lookup.h"
#include "platform/posix/files/file_privacy.h"

namespace vballs::posix {
namespace {

// "GAME\USER.TXT" -> directory "GAME", entry "USER.TXT". The entry is looked
// up case-insensitively; the directory part is used as given.
struct DosPath {
  std::string directory;  // empty: the current directory
  std::string entry;
};

DosPath split(std::string_view name) {
  std::string path(name);
  for (char& c : path) {
    if (c == '\\') c = '/';
  }
  std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return {std::string(), path};
  return {slash == 0 ? std::string("/") : path.substr(0, slash), path.substr(slash + 1)};
}

std::string directory_of(const DosPath& path) {
  return path.directory.empty() ? std::string(".") : path.directory;
}

std::string join(const DosPath& path, const std::string& entry) {
  if (path.directory.empty()) return entry;
  if (path.directory == "/") return "/" + entry;
  return path.directory + "/" + entry;
}

// A directory that no longer exists, or the removed current directory: DOS
// reports its files' paths as not found.
bool directory_gone(const std::string& directory) {
  struct stat st {};
  if (::stat(directory.c_str(), &st) != 0) return errno == ENOENT || errno == ENOTDIR;
  return st.st_nlink == 0;
}

// DOS has no symbolic links: a link at the name is no file, wherever it
// points (or whether it points anywhere), and is refused as a directory is.
// Links on the way to the directory are followed.
bool is_link(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

// `opened`: the path whose open failed.
RunError open_error(int errno_value, const DosPath& path, const std::string& opened) {
  if (errno_value == ELOOP && is_link(opened)) return RunError::path_file_access_error;
  if ((errno_value == ENOENT || errno_value == ENOTDIR) && directory_gone(directory_of(path))) {
    return RunError::path_not_found;
  }
  return file_error_of(errno_value);
}

enum class LetterCase : std::uint8_t { upper, lower, mixed, none };

LetterCase letter_case_of(std::string_view name) {
  bool upper = false;
  bool lower = false;
  for (char c : name) {
    upper = upper || platform::is_dos_upper_letter(c);
    lower = lower || platform::is_dos_lower_letter(c);
  }
  if (upper && lower) return LetterCase::mixed;
  if (upper) return LetterCase::upper;
  if (lower) return LetterCase::lower;
  return LetterCase::none;
}

std::string_view base_of(std::string_view name) { return name.substr(0, name.find('.')); }

// A file the system creates takes the letter case of the game's files, so
// that USER.TMP lands beside USER.TXT and is found again by the renames: the
// case of a DOS name with the same base name, else the case all the
// directory's DOS names share, else the name as given.
std::string created_spelling(std::string_view entry, const DirectoryListing& listing) {
  LetterCase chosen = LetterCase::none;
  for (const std::string& name : listing.names) {
    if (!platform::is_dos_file_name(name) ||
        !platform::same_dos_name(base_of(name), base_of(entry)))
      continue;
    chosen = letter_case_of(name);
    break;
  }
  if (chosen == LetterCase::none) {
    for (const std::string& name : listing.names) {
      if (!platform::is_dos_file_name(name)) continue;
      LetterCase c = letter_case_of(name);
      if (c == LetterCase::none) continue;
      if (chosen == LetterCase::none) {
        chosen = c;
      } else if (chosen != c) {
        chosen = LetterCase::mixed;
        break;
      }
    }
  }
  std::string spelling(entry);
  if (chosen == LetterCase::upper) {
    for (char& c : spelling) c = platform::dos_upper(c);
  } else if (chosen == LetterCase::lower) {
    for (char& c : spelling) c = platform::dos_lower(c);
  }
  return spelling;
}

// A file whose write-permission bits are all clear is read-only, as the DOS
// attribute is: refused to everyone, root included.
bool read_only(const struct stat& st) { return (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0; }

// Every open of the game's files holds the name's own entry: a link there
// fails with ELOOP instead of being followed (O_NOFOLLOW), and a FIFO or a
// device does not block the open (O_NONBLOCK) before it is refused as no
// file. What the open found is what is read, written and closed: the one
// descriptor, whatever happens to the name meanwhile.
constexpr int kOwnEntry = O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;

platform::FileOpen refuse(int fd, RunError error) {
  ::close(fd);
  return {-1, error};
}

enum class Opened : std::uint8_t { for_reading, for_writing, created };

// The file behind a new descriptor, kept when it is a plain file (and, for
// writing, not read-only and the player's alone), with blocking reads and
// writes again. What is looked at is the opened file itself, not the name.
platform::FileOpen keep(int fd, Opened opened) {
  struct stat st {};
  if (::fstat(fd, &st) != 0) return refuse(fd, file_error_of(errno));
  if (!S_ISREG(st.st_mode)) return refuse(fd, RunError::path_file_access_error);
  if (opened == Opened::for_writing && read_only(st)) {
    return refuse(fd, RunError::path_file_access_error);
  }
  if (opened == Opened::for_writing && !players_alone(st)) {
    return refuse(fd, RunError::permission_denied);
  }
  int flags = ::fcntl(fd, F_GETFL);
  if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
    return refuse(fd, file_error_of(errno));
  }
  return {fd, RunError::none};
}

// In a directory that may be searched but not listed, the entries of a DOS
// name are found by trying each of its letter-case spellings; one entry
// that several spellings reach (a file system without letter case) counts
// once, and a spelling that cannot be reached counts as absent.
std::size_t entries_by_spelling(const DosPath& path) {
  std::vector<std::size_t> letters;
  for (std::size_t i = 0; i < path.entry.size(); ++i) {
    char c = path.entry[i];
    if (platform::is_dos_lower_letter(c) || platform::is_dos_upper_letter(c)) letters.push_back(i);
  }
  // A DOS name has at most eleven letters; the rest stay as given.
  if (letters.size() > 11) letters.resize(11);
  std::vector<std::pair<dev_t, ino_t>> seen;
  for (std::uint32_t mask = 0; mask < (1u << letters.size()); ++mask) {
    std::string spelling = path.entry;
    for (std::size_t bit = 0; bit < letters.size(); ++bit) {
      char& c = spelling[letters[bit]];
      c = (mask >> bit) & 1 ? platform::dos_upper(c) : platform::dos_lower(c);
    }
    struct stat st {};
    if (::lstat(join(path, spelling).c_str(), &st) != 0) continue;
    const std::pair<dev_t, ino_t> entry{st.st_dev, st.st_ino};
    if (std::find(seen.begin(), seen.end(), entry) == seen.end()) seen.push_back(entry);
  }
  return seen.size();
}

}  // namespace

platform::FileOpen open_dos_file(std::string_view name, platform::FileAccess access,
                                 std::span<const int> open_for_reading) {
  if (name.empty() || name.find('\0') != std::string_view::npos) {
    return {-1, RunError::bad_file_name};
  }
  DosPath path = split(name);
  if (path.entry.empty()) return {-1, RunError::bad_file_name};
  DirectoryListing listing = list_directory(directory_of(path));
  std::optional<std::string> existing;
  if (listing.error == 0) {
    // USER.TXT beside user.txt: which of the two the game and the commands
    // would meet is no one file, and DOS cannot hold the pair. Refused as a
    // link there is, before anything is read or written.
    std::vector<std::string> spellings = dos_spellings(listing.names, path.entry);
    if (spellings.size() > 1) return {-1, RunError::path_file_access_error};
    if (!spellings.empty()) existing = spellings.front();
  } else if (listing.error == EACCES) {
    // A directory that may be searched but not listed: the name as given.
    existing = path.entry;
  } else {
    return {-1, open_error(listing.error, path, join(path, path.entry))};
  }

  if (access == platform::FileAccess::read) {
    if (!existing) return {-1, open_error(ENOENT, path, join(path, path.entry))};
    const std::string opened = join(path, *existing);
    int fd = ::open(opened.c_str(), O_RDONLY | kOwnEntry);
    if (fd < 0) return {-1, open_error(errno, path, opened)};
    return keep(fd, Opened::for_reading);
  }

  if (existing) {
    const std::string opened = join(path, *existing);
    int fd = ::open(opened.c_str(), O_RDWR | kOwnEntry);
    if (fd >= 0) return keep(fd, Opened::for_writing);
    if (!(errno == ENOENT && listing.error == EACCES)) return {-1, open_error(errno, path, opened)};
  }
  // Created empty with normal attributes. O_EXCL: only a new file, never
  // one that a link there points to or that came meanwhile.
  std::string spelling = listing.error == 0 ? created_spelling(path.entry, listing) : path.entry;
  const std::string created = join(path, spelling);
  int fd = ::open(created.c_str(), O_RDWR | O_CREAT | O_EXCL | kOwnEntry,
                  creation_mode(open_for_reading));
  // An empty file takes no data: no room for it means no inode or no
  // directory entry left, which DOS reports as a full directory.
  if (fd < 0 && (errno == ENOSPC || errno == EDQUOT)) return {-1, RunError::too_many_files};
  if (fd < 0) return {-1, open_error(errno, path, created)};
  if (RunError e = keep_the_sources_group(fd, open_for_reading); e != RunError::none) {
    return refuse(fd, e);
  }
  return keep(fd, Opened::created);
}

platform::EntryLookup find_dos_entry(std::string_view name) {
  if (name.empty() || name.find('\0') != std::string_view::npos) {
    return {false, RunError::bad_file_name};
  }
  DosPath path = split(name);
  if (path.entry.empty()) return {false, RunError::bad_file_name};
  DirectoryListing listing = list_directory(directory_of(path));
  std::size_t entries = 0;
  if (listing.error == 0) {
    entries = dos_spellings(listing.names, path.entry).size();
  } else if (listing.error == EACCES) {
    entries = entries_by_spelling(path);
  } else {
    return {false, open_error(listing.error, path, join(path, path.entry))};
  }
  if (entries > 1) return {false, RunError::path_file_access_error};
  if (entries == 0 && directory_gone(directory_of(path))) return {false, RunError::path_not_found};
  return {entries == 1, RunError::none};
}

platform::FileRead read_dos_file(int handle, std::uint32_t offset, std::span<std::uint8_t> into) {
  if (into.empty()) return {0, RunError::none};
  for (;;) {
    ssize_t n = ::pread(handle, into.data(), into.size(), static_cast<off_t>(offset));
    if (n >= 0) return {static_cast<std::uint32_t>(n), RunError::none};
    if (errno != EINTR) return {0, file_error_of(errno)};
  }
}

RunError write_dos_file(int handle, std::uint32_t offset, std::span<const std::uint8_t> bytes) {
  off_t at = static_cast<off_t>(offset);
  while (!bytes.empty()) {
    ssize_t n = ::pwrite(handle, bytes.data(), bytes.size(), at);
    if (n < 0) {
      if (errno == EINTR) continue;
      return file_error_of(errno);
    }
    if (n == 0) return RunError::disk_full;  // the disk took nothing more
    bytes = bytes.subspan(static_cast<std::size_t>(n));
    at += n;
  }
  return RunError::none;
}

platform::FileSize dos_file_size(int handle) {
  struct stat st {};
  if (::fstat(handle, &st) != 0) return {0, file_error_of(errno)};
  // Offsets are 32-bit, as on DOS: a larger file cannot be appended to.
  if (st.st_size < 0 || static_cast<std::uint64_t>(st.st_size) > UINT32_MAX) {
    return {0, RunError::device_io_error};
  }
  return {static_cast<std::uint32_t>(st.st_size), RunError::none};
}

RunError close_dos_file(int handle) {
  RunError result = RunError::none;
  int flags = ::fcntl(handle, F_GETFL);
  if (flags < 0) return file_error_of(errno);
  // A DOS close commits the file. The file swap that follows renames it
  // into place, so its data must be on the disk before that: after a power
  // loss the game must not find an empty settings file.
  if ((flags & O_ACCMODE) != O_RDONLY && ::fsync(handle) != 0 && errno != EINVAL) {
    result = file_error_of(errno);  // EINVAL: a special file that cannot be synced
  }
  // Linux releases the descriptor even when close fails: never retry it.
  if (::close(handle) != 0 && errno != EINTR && result == RunError::none) {
    result = file_error_of(errno);
  }
  return result;
}

}  // namespace vballs::posix
