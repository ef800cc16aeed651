#pragma once

// A tmpfs of a few kilobytes mounted on a directory of a test's own, where
// the machine allows mounting (as root with CAP_SYS_ADMIN): a disk that
// fills up, runs out of entries or is write-protected. Or a file system of
// another type, for what it lacks (ramfs: extended attributes and inode
// flags).

#include <string>

#include "tests/support/scratch_dir.h"

namespace vballs::test_support {

class SmallDisk {
 public:
  // `options` as mount(8) takes them for tmpfs: "size=16k,nr_inodes=3".
  explicit SmallDisk(const char* options = "size=16k", const char* type = "tmpfs");
  // Unmounted first, so that the scratch directory below can go.
  ~SmallDisk();
  SmallDisk(const SmallDisk&) = delete;
  SmallDisk& operator=(const SmallDisk&) = delete;

  bool mounted() const { return mounted_; }
  const ScratchDir& dir() const { return dir_; }
  bool make_read_only();

 private:
  std::string type_;
  ScratchDir dir_;
  bool mounted_ = false;
};

// A tmpfs mounted over an existing directory for the life of the object:
// what the directory held is copied onto it, so that a game directory
// moves onto a small disk and stays where a session expects it.
class SmallDiskOver {
 public:
  SmallDiskOver(const std::string& directory, const char* options);
  ~SmallDiskOver();
  SmallDiskOver(const SmallDiskOver&) = delete;
  SmallDiskOver& operator=(const SmallDiskOver&) = delete;

  bool mounted() const { return mounted_; }
  // Why it could not be mounted, for a skip.
  const std::string& failure() const { return failure_; }

 private:
  std::string directory_;
  bool mounted_ = false;
  std::string failure_;
};

}  // namespace vballs::test_support
