#include "shell/file_attributes.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <optional>

namespace vballs::shell {
namespace {

constexpr mode_t kWriteBits = S_IWUSR | S_IWGRP | S_IWOTH;

mode_t current_umask() {
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return mask;
}

// The file's inode flags, through a descriptor that only reads (the
// flags need one; no data is read). Nothing where the file system has no
// such flags or the file cannot be opened.
class InodeFlags {
 public:
  explicit InodeFlags(const std::string& path)
      : fd_(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY)) {}
  ~InodeFlags() {
    if (fd_ >= 0) ::close(fd_);
  }
  InodeFlags(const InodeFlags&) = delete;
  InodeFlags& operator=(const InodeFlags&) = delete;

  std::optional<int> get() const {
    int flags = 0;
    if (fd_ < 0 || ::ioctl(fd_, FS_IOC_GETFLAGS, &flags) != 0) return std::nullopt;
    return flags;
  }
  bool set(int flags) const { return fd_ >= 0 && ::ioctl(fd_, FS_IOC_SETFLAGS, &flags) == 0; }

  bool immutable() const {
    const std::optional<int> flags = get();
    return flags && (*flags & FS_IMMUTABLE_FL) != 0;
  }
  // True when the flag is off afterwards.
  bool lift_immutable() const {
    const std::optional<int> flags = get();
    if (!flags || (*flags & FS_IMMUTABLE_FL) == 0) return true;
    return set(*flags & ~FS_IMMUTABLE_FL);
  }
  // Best effort: the file system may have no such flag, or the caller may
  // lack the capability.
  void try_set_immutable() const {
    const std::optional<int> flags = get();
    if (flags && (*flags & FS_IMMUTABLE_FL) == 0) set(*flags | FS_IMMUTABLE_FL);
  }

 private:
  int fd_;
};

std::optional<mode_t> mode_of(const std::string& path) {
  struct stat status {};
  if (::stat(path.c_str(), &status) != 0) return std::nullopt;
  return status.st_mode & 07777;
}

}  // namespace

bool is_read_only(const std::string& path) {
  const std::optional<mode_t> mode = mode_of(path);
  if (!mode) return false;
  return (*mode & kWriteBits) == 0 || InodeFlags(path).immutable();
}

bool make_read_only(const std::string& path) {
  const std::optional<mode_t> mode = mode_of(path);
  if (!mode) return false;
  const InodeFlags flags(path);
  const bool was_immutable = flags.immutable();
  if ((*mode & kWriteBits) != 0) {
    // An immutable file's mode cannot change: lift the flag for the chmod.
    if (was_immutable && !flags.lift_immutable()) return false;
    if (::chmod(path.c_str(), *mode & ~kWriteBits) != 0) {
      if (was_immutable) flags.try_set_immutable();
      return false;
    }
  }
  if (::geteuid() == 0) flags.try_set_immutable();
  return true;
}

bool make_writable(const std::string& path) {
  const std::optional<mode_t> mode = mode_of(path);
  if (!mode) return false;
  if (!InodeFlags(path).lift_immutable()) return false;
  const mode_t added =
      (S_IRUSR | S_IWUSR | ((*mode & (S_IRGRP | S_IROTH)) >> 1)) & ~current_umask();
  if ((*mode | added) == *mode) return true;
  return ::chmod(path.c_str(), *mode | added) == 0;
}

}  // namespace vballs::shell
