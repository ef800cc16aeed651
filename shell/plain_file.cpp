#include "shell/plain_file.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>

namespace vballs::shell {

PlainFile::PlainFile(const std::string& path) {
  constexpr int kNoFollow = O_NOFOLLOW | O_NOCTTY | O_CLOEXEC;
  fd_ = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | kNoFollow);
  if (fd_ < 0 && errno == EACCES) {
    fd_ = ::open(path.c_str(), O_PATH | kNoFollow);
    path_only_ = true;
  }
  struct stat status {};
  if (fd_ >= 0 && ::fstat(fd_, &status) == 0 && S_ISREG(status.st_mode)) {
    mode_ = status.st_mode & 07777;
    owner_ = status.st_uid;
  }
}

PlainFile::~PlainFile() {
  if (fd_ >= 0) ::close(fd_);
}

std::string PlainFile::self_path() const { return "/proc/self/fd/" + std::to_string(fd_); }

bool PlainFile::change_mode(mode_t mode) {
  // fchmod refuses an O_PATH descriptor.
  const bool changed =
      path_only_ ? ::chmod(self_path().c_str(), mode) == 0 : ::fchmod(fd_, mode) == 0;
  if (changed) mode_ = mode;
  return changed;
}

std::optional<int> PlainFile::inode_flags() const {
  int flags = 0;
  if (path_only_ || ::ioctl(fd_, FS_IOC_GETFLAGS, &flags) != 0) return std::nullopt;
  return flags;
}

bool PlainFile::set_inode_flags(int flags) const {
  return !path_only_ && ::ioctl(fd_, FS_IOC_SETFLAGS, &flags) == 0;
}

bool PlainFile::has_inode_flags() const { return inode_flags().has_value(); }

bool PlainFile::immutable() const {
  const std::optional<int> flags = inode_flags();
  return flags && (*flags & FS_IMMUTABLE_FL) != 0;
}

bool PlainFile::set_immutable(bool on) const {
  const std::optional<int> flags = inode_flags();
  if (!flags) return !on;
  if (((*flags & FS_IMMUTABLE_FL) != 0) == on) return true;
  return set_inode_flags(on ? (*flags | FS_IMMUTABLE_FL) : (*flags & ~FS_IMMUTABLE_FL));
}

std::optional<std::string> PlainFile::attribute(const char* name) const {
  char value[256];
  const ssize_t length = path_only_ ? ::getxattr(self_path().c_str(), name, value, sizeof value)
                                    : ::fgetxattr(fd_, name, value, sizeof value);
  if (length < 0) return std::nullopt;
  return std::string(value, static_cast<std::size_t>(length));
}

bool PlainFile::set_attribute(const char* name, std::string_view value) const {
  return (path_only_ ? ::setxattr(self_path().c_str(), name, value.data(), value.size(), 0)
                     : ::fsetxattr(fd_, name, value.data(), value.size(), 0)) == 0;
}

bool PlainFile::remove_attribute(const char* name) const {
  const int removed =
      path_only_ ? ::removexattr(self_path().c_str(), name) : ::fremovexattr(fd_, name);
  return removed == 0 || errno == ENODATA || errno == ENOTSUP;
}

}  // namespace vballs::shell
