#pragma once

// A plain file of the directory, held open by its own name's entry, for the
// changes ATTRIB makes: its permission bits, its inode flags and its
// extended attributes. A symbolic link there is refused (O_NOFOLLOW), not
// followed, and whatever replaces the name meanwhile is not what is
// changed. The descriptor only reads, which the inode flags need (no data
// is read); a file its owner may not read is held by an O_PATH descriptor
// instead, without inode flags, its attributes reached through its /proc
// entry.

#include <sys/types.h>

#include <optional>
#include <string>
#include <string_view>

namespace vballs::shell {

class PlainFile {
 public:
  explicit PlainFile(const std::string& path);
  ~PlainFile();
  PlainFile(const PlainFile&) = delete;
  PlainFile& operator=(const PlainFile&) = delete;

  // The permission bits (07777); none when the name is no plain file.
  std::optional<mode_t> mode() const { return mode_; }
  uid_t owner() const { return owner_; }
  bool change_mode(mode_t mode);

  // Whether the file system keeps inode flags for the file and we may ask.
  bool has_inode_flags() const;
  bool immutable() const;
  // True when the flag is as asked afterwards. Setting or lifting it needs
  // CAP_LINUX_IMMUTABLE.
  bool set_immutable(bool on) const;

  // An extended attribute's value; none when it is absent or cannot be read
  // (errno says which).
  std::optional<std::string> attribute(const char* name) const;
  bool set_attribute(const char* name, std::string_view value) const;
  // True when it is absent afterwards.
  bool remove_attribute(const char* name) const;

 private:
  std::optional<int> inode_flags() const;
  bool set_inode_flags(int flags) const;
  // The descriptor's /proc entry: the same file, whatever happened to the
  // name.
  std::string self_path() const;

  int fd_ = -1;
  bool path_only_ = false;
  std::optional<mode_t> mode_;
  uid_t owner_ = 0;
};

}  // namespace vballs::shell
