#include "tests/support/scratch_dir.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "tests/support/exit_cleanup.h"
#include "tests/support/tree_removal.h"

namespace vballs::test_support {

namespace fs = std::filesystem;

ScratchDir::ScratchDir(std::string_view prefix) {
  std::string pattern = (fs::temp_directory_path() / prefix).string() + "XXXXXX";
  if (::mkdtemp(pattern.data()) == nullptr) {
    throw std::system_error(errno, std::generic_category(), "mkdtemp " + pattern);
  }
  path_ = fs::absolute(pattern).string();
  if (std::getenv("VBALLS_TEST_KEEP") == nullptr) guard_folder(path_);
}

ScratchDir::~ScratchDir() {
  if (std::getenv("VBALLS_TEST_KEEP") != nullptr) {
    std::fprintf(stderr, "kept %s\n", path_.c_str());
    return;
  }
  remove_tree(path_.c_str());
  release_folder(path_);
}

std::string ScratchDir::operator/(std::string_view name) const {
  std::string path = path_;
  path += '/';
  path += name;
  return path;
}

std::string ScratchDir::subdir(std::string_view name) const {
  std::string path = *this / name;
  fs::create_directories(path);
  return path;
}

}  // namespace vballs::test_support
