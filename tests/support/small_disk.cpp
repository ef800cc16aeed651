#include "tests/support/small_disk.h"

#include <sys/mount.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

namespace vballs::test_support {

namespace fs = std::filesystem;

SmallDisk::SmallDisk(const char* options, const char* type) : type_(type) {
  mounted_ = ::mount(type, dir_.path().c_str(), type, 0, options) == 0;
}

SmallDisk::~SmallDisk() {
  if (mounted_) ::umount2(dir_.path().c_str(), MNT_DETACH);
}

bool SmallDisk::make_read_only() {
  return ::mount(type_.c_str(), dir_.path().c_str(), type_.c_str(), MS_REMOUNT | MS_RDONLY,
                 nullptr) == 0;
}

SmallDiskOver::SmallDiskOver(const std::string& directory, const char* options)
    : directory_(directory) {
  // Copied aside first: the mount hides what lies below it.
  ScratchDir aside;
  std::error_code error;
  fs::copy(directory_, aside.path(), fs::copy_options::recursive, error);
  if (error) {
    failure_ = "cannot copy " + directory_ + ": " + error.message();
    return;
  }
  if (::mount("tmpfs", directory_.c_str(), "tmpfs", 0, options) != 0) {
    failure_ =
        std::string("cannot mount a tmpfs here (needs CAP_SYS_ADMIN): ") + std::strerror(errno);
    return;
  }
  mounted_ = true;
  fs::copy(aside.path(), directory_, fs::copy_options::recursive, error);
  if (error) failure_ = "cannot copy onto the small disk: " + error.message();
}

SmallDiskOver::~SmallDiskOver() {
  if (mounted_) ::umount2(directory_.c_str(), MNT_DETACH);
}

}  // namespace vballs::test_support
