#include "shell/rename_without_replacing.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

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

}  // namespace

RenameOutcome link_then_unlink(const std::string& from, const std::string& to) {
  if (::link(from.c_str(), to.c_str()) != 0) return outcome_of(errno);
  if (::unlink(from.c_str()) != 0) {
    const int error = errno;
    ::unlink(to.c_str());
    return outcome_of(error);
  }
  return RenameOutcome::renamed;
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
  return RenameOutcome::renamed;
}

RenameOutcome rename_without_replacing(const std::string& from, const std::string& to) {
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
    return RenameOutcome::renamed;
  const int error = errno;
  // The kernel or the file system does not know the flag.
  if (error == EINVAL || error == ENOSYS || error == EOPNOTSUPP) return link_then_unlink(from, to);
  return outcome_of(error);
}

}  // namespace vballs::shell
