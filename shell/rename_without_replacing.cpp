#include "shell/rename_without_replacing.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>

namespace vballs::shell {
namespace {

RenameOutcome outcome_of(int error) {
  switch (error) {
    case EEXIST:
    case ENOTEMPTY:
      return RenameOutcome::target_exists;
    case ENOENT:
      return RenameOutcome::source_missing;
    case EACCES:
    case EPERM:
    case EROFS:
      return RenameOutcome::access_denied;
    default:
      return RenameOutcome::failed;
  }
}

std::string directory_of(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

void sync_directory(const std::string& directory) {
  const int fd = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

// A changed name is on the disk only once its directory is: the launcher
// hands over its next command, and the game may write, as soon as this one
// returns, and after a power cut the directory must show the rename that
// the road went on from. Best effort: the rename itself is done.
RenameOutcome synced(RenameOutcome outcome, const std::string& from, const std::string& to) {
  if (outcome != RenameOutcome::renamed) return outcome;
  const std::string directory = directory_of(to);
  sync_directory(directory);
  if (directory_of(from) != directory) sync_directory(directory_of(from));
  return outcome;
}

}  // namespace

RenameOutcome link_then_unlink(const std::string& from, const std::string& to) {
  if (::link(from.c_str(), to.c_str()) != 0) return outcome_of(errno);
  if (::unlink(from.c_str()) != 0) {
    const int error = errno;
    ::unlink(to.c_str());
    return outcome_of(error);
  }
  return synced(RenameOutcome::renamed, from, to);
}

RenameOutcome finish_halfway_rename(const std::string& from, const std::string& to) {
  struct stat source {};
  struct stat target {};
  if (::lstat(from.c_str(), &source) != 0) return outcome_of(errno);
  // One name given twice has no second name to keep the file.
  if (::lstat(to.c_str(), &target) != 0 || !S_ISREG(source.st_mode) || !S_ISREG(target.st_mode) ||
      source.st_dev != target.st_dev || source.st_ino != target.st_ino || source.st_nlink < 2) {
    return RenameOutcome::target_exists;
  }
  if (::unlink(from.c_str()) != 0) return outcome_of(errno);
  return synced(RenameOutcome::renamed, from, to);
}

RenameOutcome rename_without_replacing(const std::string& from, const std::string& to) {
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
    return synced(RenameOutcome::renamed, from, to);
  const int error = errno;
  // The kernel or the file system does not know the flag.
  if (error == EINVAL || error == ENOSYS || error == EOPNOTSUPP) return link_then_unlink(from, to);
  return outcome_of(error);
}

}  // namespace vballs::shell
