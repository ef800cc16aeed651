#include "tests/support/file_facts.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>

#include "tests/support/test_files.h"

namespace vballs::test_support {
namespace {

std::vector<std::string> vballs_records(const std::string& path) {
  std::vector<std::string> names;
  char list[4096];
  const ssize_t length = ::llistxattr(path.c_str(), list, sizeof list);
  for (ssize_t at = 0; at < length;) {
    const std::string name(list + at);
    at += static_cast<ssize_t>(name.size()) + 1;
    if (name.find(".vballs.") != std::string::npos) names.push_back(name);
  }
  std::sort(names.begin(), names.end());
  return names;
}

std::string octal(mode_t mode) {
  char text[16];
  std::snprintf(text, sizeof text, "%04o", static_cast<unsigned>(mode));
  return text;
}

}  // namespace

FileFacts facts_of_file(const std::string& path) {
  FileFacts facts;
  struct stat status {};
  if (::lstat(path.c_str(), &status) != 0) return facts;
  facts.content = read_file(path);
  facts.mode = status.st_mode & 07777;
  facts.owner = status.st_uid;
  facts.group = status.st_gid;
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
  int flags = 0;
  if (fd >= 0 && ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0) facts.flags = flags;
  if (fd >= 0) ::close(fd);
  facts.records = vballs_records(path);
  return facts;
}

DirectoryFacts facts_of(const std::string& directory) {
  DirectoryFacts all;
  for (const auto& entry : std::filesystem::directory_iterator(directory)) {
    if (entry.is_regular_file() && !entry.is_symlink())
      all[entry.path().filename().string()] = facts_of_file(entry.path().string());
  }
  return all;
}

std::string described(const FileFacts& facts) {
  char flags[16];
  std::snprintf(flags, sizeof flags, "%#x", static_cast<unsigned>(facts.flags));
  std::string records;
  for (const std::string& name : facts.records) records += (records.empty() ? "" : " ") + name;
  return octal(facts.mode) + " " + std::to_string(facts.owner) + ":" + std::to_string(facts.group) +
         " flags=" + (facts.flags < 0 ? "none" : flags) + " records=[" + records + "] " +
         std::to_string(facts.content.size()) + " bytes";
}

std::string differences(const DirectoryFacts& want, const DirectoryFacts& got) {
  std::string lines;
  for (const auto& [name, facts] : want) {
    const auto found = got.find(name);
    if (found == got.end()) {
      lines += name + " is missing\n";
    } else if (found->second != facts) {
      lines += name + ": " + described(found->second) + ", want " + described(facts) +
               (found->second.content != facts.content ? " (other bytes)" : "") + "\n";
    }
  }
  for (const auto& [name, facts] : got) {
    if (want.find(name) == want.end()) lines += name + " must be absent\n";
  }
  return lines;
}

}  // namespace vballs::test_support
