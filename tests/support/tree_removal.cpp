#include "tests/support/tree_removal.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace vballs::test_support {

namespace {

constexpr int kDeepest = 64;
// A folder is read again after each pass that removed something, until a
// pass finds it empty; an entry that resisted (a file still being made)
// gets this many tries.
constexpr int kPasses = 4;

bool is_dot_or_dot_dot(const char* name) {
  return name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'));
}

// Immutable and append-only files and folders can be neither removed nor
// emptied; the flags are the only thing in the way for their owner (root).
void clear_protection(int fd) {
  int flags = 0;
  if (::ioctl(fd, FS_IOC_GETFLAGS, &flags) != 0) return;
  if ((flags & (FS_IMMUTABLE_FL | FS_APPEND_FL)) == 0) return;
  flags &= ~(FS_IMMUTABLE_FL | FS_APPEND_FL);
  ::ioctl(fd, FS_IOC_SETFLAGS, &flags);
}

bool remove_entry(int folder, const char* name, int depth);

bool empty_folder(int folder, int depth) {
  alignas(dirent64) char buffer[1024];
  for (int pass = 0; pass < kPasses; ++pass) {
    if (::lseek(folder, 0, SEEK_SET) != 0) return false;
    bool found = false;
    for (;;) {
      const ssize_t size = ::getdents64(folder, buffer, sizeof buffer);
      if (size < 0) return false;
      if (size == 0) break;
      for (ssize_t at = 0; at < size;) {
        const auto* entry = reinterpret_cast<const dirent64*>(buffer + at);
        at += entry->d_reclen;
        if (is_dot_or_dot_dot(entry->d_name)) continue;
        found = true;
        remove_entry(folder, entry->d_name, depth);
      }
    }
    if (!found) return true;
  }
  return false;
}

bool remove_file(int folder, const char* name) {
  if (::unlinkat(folder, name, 0) == 0 || errno == ENOENT) return true;
  if (errno != EPERM && errno != EACCES) return false;
  // Opened without following a link or waiting for a FIFO's writer.
  const int fd = ::openat(folder, name, O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC);
  if (fd >= 0) {
    clear_protection(fd);
    ::close(fd);
  }
  return ::unlinkat(folder, name, 0) == 0 || errno == ENOENT;
}

bool remove_entry(int folder, const char* name, int depth) {
  struct stat status {};
  if (::fstatat(folder, name, &status, AT_SYMLINK_NOFOLLOW) != 0) return errno == ENOENT;
  if (!S_ISDIR(status.st_mode)) return remove_file(folder, name);
  if ((status.st_mode & S_IRWXU) != S_IRWXU) {
    ::fchmodat(folder, name, (status.st_mode & 07777) | S_IRWXU, 0);
  }
  const int inside = ::openat(folder, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (inside < 0) return errno == ENOENT;
  clear_protection(inside);
  const bool emptied = depth < kDeepest && empty_folder(inside, depth + 1);
  ::close(inside);
  if (!emptied) return false;
  return ::unlinkat(folder, name, AT_REMOVEDIR) == 0 || errno == ENOENT;
}

}  // namespace

bool remove_tree(const char* path) { return remove_entry(AT_FDCWD, path, 0); }

}  // namespace vballs::test_support
