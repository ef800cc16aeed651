#pragma once

// Real directories for the POSIX platform's tests: a temporary directory
// removed afterwards, a stay in it as the current directory, a small disk,
// and a forked child for what must not touch the test process (limits,
// another user).

#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

namespace vballs::posix::testing {

class TempDir {
 public:
  TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "vballs-XXXXXX").string();
    path_ = ::mkdtemp(pattern.data()) != nullptr ? pattern : std::string();
  }
  ~TempDir() {
    if (path_.empty()) return;
    std::error_code ignored;
    // Give back the write permission that a test may have taken away.
    for (auto it = std::filesystem::recursive_directory_iterator(path_, ignored);
         it != std::filesystem::recursive_directory_iterator(); it.increment(ignored)) {
      if (it->is_directory(ignored)) ::chmod(it->path().c_str(), 0755);
    }
    ::chmod(path_.c_str(), 0755);
    std::filesystem::remove_all(path_, ignored);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& path() const { return path_; }
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }

  void write(const std::string& name, const std::string& bytes) const {
    std::ofstream(*this / name, std::ios::binary) << bytes;
  }
  std::string read(const std::string& name) const {
    std::ifstream in(*this / name, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  // The entries' names, sorted.
  std::vector<std::string> names() const {
    std::vector<std::string> list;
    for (const auto& e : std::filesystem::directory_iterator(path_)) {
      list.push_back(e.path().filename().string());
    }
    std::sort(list.begin(), list.end());
    return list;
  }

 private:
  std::string path_;
};

// The current directory for the time of a test; the old one comes back
// even when this one has been removed.
class InDirectory {
 public:
  explicit InDirectory(const std::string& path) : previous_(::open(".", O_RDONLY | O_DIRECTORY)) {
    if (::chdir(path.c_str()) != 0) std::abort();
  }
  ~InDirectory() {
    if (::fchdir(previous_) != 0) std::abort();
    ::close(previous_);
  }
  InDirectory(const InDirectory&) = delete;
  InDirectory& operator=(const InDirectory&) = delete;

 private:
  int previous_;
};

// A tmpfs of a few kilobytes mounted on a temporary directory, where the
// machine allows mounting (as root with CAP_SYS_ADMIN).
class SmallDisk {
 public:
  explicit SmallDisk(const char* size = "size=16k") {
    if (!dir_.path().empty() && ::mount("tmpfs", dir_.path().c_str(), "tmpfs", 0, size) == 0) {
      mounted_ = true;
    }
  }
  ~SmallDisk() {
    if (mounted_) ::umount2(dir_.path().c_str(), MNT_DETACH);
  }
  SmallDisk(const SmallDisk&) = delete;
  SmallDisk& operator=(const SmallDisk&) = delete;

  bool mounted() const { return mounted_; }
  const TempDir& dir() const { return dir_; }
  bool make_read_only() {
    return ::mount("tmpfs", dir_.path().c_str(), "tmpfs", MS_REMOUNT | MS_RDONLY, nullptr) == 0;
  }

 private:
  TempDir dir_;
  bool mounted_ = false;
};

// Runs `body` in a forked child and returns its exit code (-1 when it did
// not exit normally). The child never returns into the test framework.
inline int in_child(const std::function<int()>& body) {
  pid_t pid = ::fork();
  if (pid == 0) ::_exit(body());
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Drops root in a forked child so that permissions apply; false if that
// failed.
inline bool become_nobody() {
  if (::geteuid() != 0) return true;
  return ::setgid(65534) == 0 && ::setuid(65534) == 0;
}

}  // namespace vballs::posix::testing
