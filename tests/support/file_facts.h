#pragma once

// What a file is beside its bytes, for comparing a directory before and
// after a run: its permission bits, owner, group, inode flags (the
// immutable flag among them) and the extended attributes vballs-shell
// keeps on it.

#include <sys/types.h>

#include <map>
#include <string>
#include <vector>

namespace vballs::test_support {

struct FileFacts {
  std::string content;
  mode_t mode = 0;  // the permission bits, 07777
  uid_t owner = 0;
  gid_t group = 0;
  int flags = -1;  // FS_IOC_GETFLAGS; -1 where the file system has none
  // The names of the extended attributes of vballs-shell's own
  // ("<namespace>.vballs.*"), sorted.
  std::vector<std::string> records;
  friend bool operator==(const FileFacts&, const FileFacts&) = default;
};

// The regular files of `directory` (not below it), by name.
using DirectoryFacts = std::map<std::string, FileFacts>;

FileFacts facts_of_file(const std::string& path);
DirectoryFacts facts_of(const std::string& directory);
// One line for each way `got` differs from `want`; empty when it does not.
std::string differences(const DirectoryFacts& want, const DirectoryFacts& got);
// "0644 1000:1000 flags=0x80000 records=[] 12 bytes".
std::string described(const FileFacts& facts);

}  // namespace vballs::test_support
