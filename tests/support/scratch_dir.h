#pragma once

// A temporary directory of a test's own, removed with everything in it when
// the test ends, whatever the test did to it: files made immutable (the
// interpreter's protection of the score files) and directories without
// write permission; removed too when a signal or the keeper of
// exit_cleanup.h ends the test. Kept when VBALLS_TEST_KEEP is set, for a
// look afterwards.

#include <string>
#include <string_view>

namespace vballs::test_support {

class ScratchDir {
 public:
  // Under $TMPDIR (or /tmp), named `prefix` and six random characters.
  explicit ScratchDir(std::string_view prefix = "vballs-");
  ~ScratchDir();
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;

  const std::string& path() const { return path_; }
  std::string operator/(std::string_view name) const;
  // path() / name, made a directory if it is not one yet.
  std::string subdir(std::string_view name) const;

 private:
  std::string path_;
};

}  // namespace vballs::test_support
