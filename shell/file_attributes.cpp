#include "shell/file_attributes.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <optional>

namespace vballs::shell {
namespace {

constexpr mode_t kWriteBits = S_IWUSR | S_IWGRP | S_IWOTH;

mode_t current_umask() {
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return mask;
}

// A plain file of the directory, held open by its own name's entry: a
// symbolic link there is refused (O_NOFOLLOW), not followed, and whatever
// replaces the name meanwhile is not what is changed. The descriptor only
// reads, which the inode flags need (no data is read); a file its owner may
// not read is held by an O_PATH descriptor instead, without inode flags.
class PlainFile {
 public:
  explicit PlainFile(const std::string& path) {
    constexpr int kNoFollow = O_NOFOLLOW | O_NOCTTY | O_CLOEXEC;
    fd_ = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | kNoFollow);
    if (fd_ < 0 && errno == EACCES) {
      fd_ = ::open(path.c_str(), O_PATH | kNoFollow);
      path_only_ = true;
    }
    struct stat status {};
    if (fd_ >= 0 && ::fstat(fd_, &status) == 0 && S_ISREG(status.st_mode))
      mode_ = status.st_mode & 07777;
  }
  ~PlainFile() {
    if (fd_ >= 0) ::close(fd_);
  }
  PlainFile(const PlainFile&) = delete;
  PlainFile& operator=(const PlainFile&) = delete;

  // None when the name is no plain file.
  std::optional<mode_t> mode() const { return mode_; }

  bool change_mode(mode_t mode) const {
    if (!path_only_) return ::fchmod(fd_, mode) == 0;
    // fchmod refuses an O_PATH descriptor; its /proc entry names the same
    // file, whatever happened to the name.
    const std::string self = "/proc/self/fd/" + std::to_string(fd_);
    return ::chmod(self.c_str(), mode) == 0;
  }

  // Nothing where the file system has no such flags or the descriptor
  // cannot ask.
  std::optional<int> inode_flags() const {
    int flags = 0;
    if (path_only_ || ::ioctl(fd_, FS_IOC_GETFLAGS, &flags) != 0) return std::nullopt;
    return flags;
  }
  bool set_inode_flags(int flags) const {
    return !path_only_ && ::ioctl(fd_, FS_IOC_SETFLAGS, &flags) == 0;
  }

  bool immutable() const {
    const std::optional<int> flags = inode_flags();
    return flags && (*flags & FS_IMMUTABLE_FL) != 0;
  }
  // True when the flag is off afterwards.
  bool lift_immutable() const {
    const std::optional<int> flags = inode_flags();
    if (!flags || (*flags & FS_IMMUTABLE_FL) == 0) return true;
    return set_inode_flags(*flags & ~FS_IMMUTABLE_FL);
  }
  // Best effort: the file system may have no such flag, or the caller may
  // lack the capability.
  void try_set_immutable() const {
    const std::optional<int> flags = inode_flags();
    if (flags && (*flags & FS_IMMUTABLE_FL) == 0) set_inode_flags(*flags | FS_IMMUTABLE_FL);
  }

 private:
  int fd_ = -1;
  bool path_only_ = false;
  std::optional<mode_t> mode_;
};

}  // namespace

std::optional<bool> read_only_state(const std::string& path) {
  const PlainFile file(path);
  const std::optional<mode_t> mode = file.mode();
  if (!mode) return std::nullopt;
  return (*mode & kWriteBits) == 0 || file.immutable();
}

bool make_read_only(const std::string& path) {
  const PlainFile file(path);
  const std::optional<mode_t> mode = file.mode();
  if (!mode) return false;
  const bool was_immutable = file.immutable();
  if ((*mode & kWriteBits) != 0) {
    // An immutable file's mode cannot change: lift the flag for the chmod.
    if (was_immutable && !file.lift_immutable()) return false;
    if (!file.change_mode(*mode & ~kWriteBits)) {
      if (was_immutable) file.try_set_immutable();
      return false;
    }
  }
  if (::geteuid() == 0) file.try_set_immutable();
  return true;
}

bool make_writable(const std::string& path) {
  const PlainFile file(path);
  const std::optional<mode_t> mode = file.mode();
  if (!mode) return false;
  if (!file.lift_immutable()) return false;
  const mode_t added =
      (S_IRUSR | S_IWUSR | ((*mode & (S_IRGRP | S_IROTH)) >> 1)) & ~current_umask();
  if ((*mode | added) == *mode) return true;
  return file.change_mode(*mode | added);
}

}  // namespace vballs::shell
