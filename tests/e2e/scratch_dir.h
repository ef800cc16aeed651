#pragma once

// A temporary directory of a test's own, removed with everything in it when
// the test ends (kept when VBALLS_E2E_KEEP is set, for a look afterwards).

#include <filesystem>

namespace vballs::e2e {

class ScratchDir {
 public:
  ScratchDir();
  ~ScratchDir();
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;

  const std::filesystem::path& root() const { return root_; }
  // The program's HOME, so that nothing of the player's (a DOSBox settings
  // file, say) is read or written.
  std::filesystem::path home() const { return root_ / "home"; }
  // The working directory the program starts in.
  std::filesystem::path work() const { return root_ / "work"; }

 private:
  std::filesystem::path root_;
};

}  // namespace vballs::e2e
