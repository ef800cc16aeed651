#pragma once

// Environment entries set in this process for the life of an object and put
// back as they were after it: for the variables that SDL and the sound
// server's clients read when the test opens a device in its own process.

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace vballs::test_support {

class ScopedEnvironment {
 public:
  // "NAME=value" sets a variable; a bare "NAME" removes it.
  explicit ScopedEnvironment(const std::vector<std::string>& entries);
  ~ScopedEnvironment();
  ScopedEnvironment(const ScopedEnvironment&) = delete;
  ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

 private:
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

}  // namespace vballs::test_support
