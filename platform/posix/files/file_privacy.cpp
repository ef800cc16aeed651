/*
 * Judges and sets who may reach a file from what fstat reports on open descriptors, so a name
 * changed meanwhile has no effect. creation_mode chooses the permission bits from the sources;
 * keep_the_sources_group then works on the created descriptor, settling which group those bits
 * serve.
 */
#include "platform/posix/files/file_privacy.h"

#include <unistd.h>

#include <cerrno>
#include <optional>

#include "platform/posix/dos_errors.h"

namespace vballs::posix {

bool players_alone(const struct stat& st) {
  return st.st_uid == ::geteuid() && st.st_nlink == 1 && (st.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

mode_t creation_mode(std::span<const int> sources) {
  mode_t mode = S_IRUSR | S_IWUSR | S_IRGRP | S_IROTH;
  for (int source : sources) {
    struct stat st {};
    if (::fstat(source, &st) != 0) return S_IRUSR | S_IWUSR;  // unknown: the owner alone
    // Bits are only ever removed: sources of 0644 and 0640 give 0640.
    if ((st.st_mode & S_IRGRP) == 0) mode &= ~S_IRGRP;
    if ((st.st_mode & S_IROTH) == 0) mode &= ~S_IROTH;
  }
  return mode;
}

RunError keep_the_sources_group(int fd, std::span<const int> sources) {
  if (sources.empty()) return RunError::none;
  struct stat made {};
  if (::fstat(fd, &made) != 0) return file_error_of(errno);
  // Without group bits, the file's group gains nothing whichever it is.
  if ((made.st_mode & S_IRWXG) == 0) return RunError::none;
  std::optional<gid_t> group;
  bool one_group = true;
  for (int source : sources) {
    struct stat st {};
    if (::fstat(source, &st) != 0) {
      one_group = false;
      break;
    }
    if (group && *group != st.st_gid) one_group = false;
    group = st.st_gid;
  }
  if (one_group && group) {
    if (made.st_gid == *group) return RunError::none;
    if (::fchown(fd, static_cast<uid_t>(-1), *group) == 0) return RunError::none;
  }
  // The mask drops the file type from st_mode: 0644 becomes 0604.
  if (::fchmod(fd, made.st_mode & 07777 & ~S_IRWXG) != 0) return file_error_of(errno);
  return RunError::none;
}

}  // namespace vballs::posix
